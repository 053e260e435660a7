-- The headline puzzle of the "hlg_" levels. The headline's frame fills the
-- top of the screen, so the skip button sits in the gap between the frame
-- and the type case, between the two captions.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(HeadlineGame, HeadlineView, function() HeadlineGameOnBtnSkipClick() end, "ui/backgrounds/bg_puzzle.jpg",
               nil, { 290, 269 })
