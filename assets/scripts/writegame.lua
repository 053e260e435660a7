-- The story-writing puzzle of the "swg_" levels. Its view holds its own skip
-- and reset buttons, so the controller has none.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(WriteGame, WriteView, nil, "ui/backgrounds/bg_puzzle.jpg", {
    MenuButton{ name = "skip", text = "minigame_skip_button", x = 570, y = 8,
                  command = function() WriteGameOnBtnSkipClick() end },
    MenuButton{ name = "reset", text = "minigame_reset_button", x = 340, y = 8,
                  command = function() WriteViewOnBtnResetClick() end },
})
