-- The cutscene's screen until its controller exists.
ReadFile("scripts/sampleui.lua")
SampleLevelScreen("kind_cutscene", "ui/sample/bg_chapter.jpg")
