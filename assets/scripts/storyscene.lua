-- The dialogue scene of the "dia_" levels: the controller with the chapter's
-- flow draws the level's room; the view over it plays the level's sequence
-- of steps. A click anywhere above the HUD moves on to the next step; the
-- skip button asks first, until the player has once confirmed a skip.
ReadFile("scripts/widgets.lua")
MakeDialog{
    StoryScene{ name = "basewindow", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua"),
        Bitmap{ name = "backgroundimage", x = 0, y = 0, image = "ui/common/bg/fade.png" },
        StorySceneView{ name = "view", x = 0, y = 0, w = 800, h = 600 },
        Button{ name = "continue", x = 0, y = 0, w = 800, h = 440,
                command = function() StorySceneOnBtnContinueClick() end },
        MenuButton{ name = "skip", text = "dialogue_skip", x = 570, y = 16,
                      command = function() StorySceneOnBtnSkipClick() end },
    }
}
