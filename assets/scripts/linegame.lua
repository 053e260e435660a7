-- The persuasion puzzle of the "plg_" levels.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(LineGame, LineView, function() LineGameOnBtnSkipClick() end, "ui/backgrounds/bg_puzzle.jpg")
