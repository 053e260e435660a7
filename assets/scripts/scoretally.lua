-- The chapter score tally's screen until its controller exists.
ReadFile("scripts/sampleui.lua")
SampleLevelScreen("kind_scoretally", "ui/sample/bg_tally.jpg")
