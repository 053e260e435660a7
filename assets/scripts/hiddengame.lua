-- The hidden-object scene's screen until its controller exists.
ReadFile("scripts/sampleui.lua")
-- The game HUD shows over the scene, as the scene view will show it.
SampleLevelScreen("kind_hidden", "ui/sample/bg_hidden.jpg", nil,
    SampleHudView{ name = "view", x = 0, y = 0, w = 800, h = 600, instruction = "hud_sample_instruction" })
-- The scene's thought in the strip above the card, and once a run the
-- tutorial popup, which asks whether the player wants tips.
MakeDialog{ SampleTutorialView{ name = "tutorial", x = 0, y = 0, w = 800, h = 140, thoughtx = 400, thoughty = 70 } }
if GetState("sample_tutorial_asked") ~= "1" then
    SetState("sample_tutorial_asked", 1)
    SetState("tutorial_popup_header", "tut_sample_popup_header")
    SetState("tutorial_popup_body", "tut_sample_popup_body")
    PushModal("scripts/tutorialpopup.lua")
    ReadFile("scripts/tutorialpopup.lua")
    DoFitToChildren()
end
