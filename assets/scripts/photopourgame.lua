-- The photo-pour puzzle of the "pd1_" levels.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(PhotoPourGame, PhotoPourView, function() PhotoPourGameOnBtnSkipClick() end, "ui/backgrounds/bg_puzzle.jpg")
