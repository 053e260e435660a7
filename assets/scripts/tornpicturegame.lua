-- The torn-picture puzzle's screen until its controller exists.
ReadFile("scripts/sampleui.lua")
SampleLevelScreen("kind_tornpicture", "ui/sample/bg_puzzle.jpg")
