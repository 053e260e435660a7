-- The torn-picture puzzle of the "tpg_" levels. The view lays its own table
-- over the whole screen, so no backdrop is needed behind it.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(TornPictureGame, TornPictureView, function() TornPictureGameOnBtnSkipClick() end)
