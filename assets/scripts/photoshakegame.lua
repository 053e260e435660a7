-- The photo-shake puzzle of the "pd2_" levels. The clock and the count of
-- agitations stand in the top corners, so the skip button sits between them.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(PhotoShakeGame, PhotoShakeView, function() PhotoShakeGameOnBtnSkipClick() end, "ui/backgrounds/bg_puzzle.jpg",
               nil, { 290, 8 })
