-- The photo-expose puzzle of the "pd3_" levels.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(PhotoExposeGame, PhotoExposeView, function() PhotoExposeGameOnBtnSkipClick() end, "ui/backgrounds/bg_puzzle.jpg")
