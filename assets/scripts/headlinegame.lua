-- The headline puzzle of the "hlg_" levels.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(HeadlineGame, HeadlineView, function() HeadlineGameOnBtnSkipClick() end, "ui/backgrounds/bg_puzzle.jpg")
