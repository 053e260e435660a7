-- The persuasion puzzle of the "plg_" levels.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(LineGame, LineView, function() LineGameOnBtnSkipClick() end, "ui/sample/bg_puzzle.jpg")
