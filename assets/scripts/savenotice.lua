-- Tells the player that progress cannot be saved, or that a damaged saved
-- game was set aside and where it was kept. The game opens it over whatever
-- is in front once nothing changes screens; like the quit check it opens its
-- own layer and returns at once, and OK (Enter or Escape) closes it.
ReadFile("scripts/widgets.lua")
local text = TakeSaveNoticeText()
if text ~= "" then
    PushModal("savenotice")
    MakeDialog{
        Bitmap{ name = "veil", x = 0, y = 0, image = "ui/common/dim.png", alpha = true },
        DialogPanel{ name = "savenotice", heading = "savenotice_heading",
            Text{ name = "notice", x = 30, y = 78, w = 460, h = 150, label = "#" .. text,
                  font = { kTextFont, 18, kIvory } },
            MenuButton{ name = "ok", text = "ok", x = 150, y = 240, close = true, default = true,
                          cancel = true },
        },
    }
    DoFitToChildren()
end
