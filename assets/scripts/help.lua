-- How to play, opened over the main menu with DoModal; OK (Enter or Escape)
-- closes it.
ReadFile("scripts/widgets.lua")
MakeDialog{
    Bitmap{ name = "veil", x = 0, y = 0, image = "ui/common/dim.png", alpha = true },
    DialogPanel{ name = "help", heading = "help_heading",
        Text{ name = "text", x = 30, y = 80, w = 460, h = 140, label = "help_text",
              font = { kTextFont, 19, kIvory } },
        MenuButton{ name = "ok", text = "ok", x = 150, y = 240, close = true, cancel = true, default = true },
    },
}
