-- The photo-shake puzzle of the "pd2_" levels.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(PhotoShakeGame, PhotoShakeView, function() PhotoShakeGameOnBtnSkipClick() end, "ui/backgrounds/bg_puzzle.jpg")
