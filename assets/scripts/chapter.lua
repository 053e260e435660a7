-- The chapter title card's screen until its controller exists.
ReadFile("scripts/sampleui.lua")
SampleLevelScreen("kind_chapter", "ui/sample/bg_chapter.jpg")
