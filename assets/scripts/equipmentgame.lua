-- The equipment-assembly puzzle of the "mag_" levels.
ReadFile("scripts/minigameui.lua")
MiniGameScreen(EquipmentGame, EquipmentView, function() EquipmentGameOnBtnSkipClick() end, "ui/backgrounds/bg_puzzle.jpg")
