-- The medals screen: the current player's earned medals by name, up to the
-- fifteen there are, and the way back to the main menu.
ReadFile("scripts/widgets.lua")

local font = { kTextFont, 18, kIvory }
local screen = { name = "medals", x = 120, y = 50, w = 560, h = 500,
    Bitmap{ name = "panel", x = 0, y = 0, image = "ui/common/panel_tall.png" },
    Text{ name = "heading", x = 20, y = 20, w = 520, h = 44, label = "medals_heading",
          flags = kHAlignCenter, font = { kTextFont, 32, kGold } } }
local earned = NumEarnedMedals()
if earned == 0 then
    table.insert(screen, Text{ name = "none", x = 20, y = 200, w = 520, h = 30, label = "medals_none",
                               flags = kHAlignCenter, font = font })
end
if earned > 15 then
    earned = 15
end
for i = 0, earned - 1 do
    table.insert(screen, Text{ name = "medal" .. i, x = (i < 8) and 40 or 300, y = 80 + ((i < 8) and i or (i - 8)) * 38,
                               w = 240, h = 30, label = GetMedalName(i), flags = kVAlignCenter, font = font })
end
table.insert(screen, MenuButton{ name = "back", text = "achievements_back", x = 170, y = 424, cancel = true,
                                   command = function() QuitToMainMenu() end })
MakeDialog{
    Bitmap{ name = "background", x = 0, y = 0, image = "ui/mainmenu/bg_mainmenu.jpg" },
    Window(screen),
}
