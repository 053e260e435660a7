-- Over the spot-the-difference game once every difference is found, in a
-- layer of its own: a word of praise and the way back to the level select.
ReadFile("scripts/widgets.lua")
MakeDialog{
    Window{ name = "talkgameover", x = 0, y = 0, w = 800, h = 600,
        Bitmap{ name = "veil", x = 0, y = 0, image = "ui/common/dim.png", alpha = true },
        DialogPanel{ name = "panel", heading = "spot_over_heading",
            Text{ name = "message", x = 40, y = 90, w = 440, h = 110, label = "spot_over_text",
                  flags = kHAlignCenter + kVAlignCenter, font = { kTextFont, 24, kIvory } },
            MenuButton{ name = "continue", text = "continue", x = 150, y = 230,
                          command = function() SpotGameOnBtnQuitClick() end },
        },
    },
}
