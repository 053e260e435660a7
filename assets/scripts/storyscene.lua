-- The dialogue scene's screen until its controller exists.
ReadFile("scripts/sampleui.lua")
SampleLevelScreen("kind_dialogue", "ui/sample/bg_dialogue.jpg")
