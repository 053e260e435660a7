-- The hidden-object scene's screen until its controller exists.
ReadFile("scripts/sampleui.lua")
-- The game HUD shows over the scene, as the scene view will show it.
SampleLevelScreen("kind_hidden", "ui/sample/bg_hidden.jpg", nil,
    SampleHudView{ name = "view", x = 0, y = 0, w = 800, h = 600, instruction = "hud_sample_instruction" })
