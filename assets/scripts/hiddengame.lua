-- The hidden-object scene's screen until its controller exists.
ReadFile("scripts/sampleui.lua")
SampleLevelScreen("kind_hidden", "ui/sample/bg_hidden.jpg")
