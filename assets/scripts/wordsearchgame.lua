-- The word-search puzzle of the "wsg_" levels; its button quits rather than skips.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(WordSearchGame, WordSearchView, function() WordSearchGameOnBtnQuitClick() end, "ui/backgrounds/bg_puzzle.jpg")
