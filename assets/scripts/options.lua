-- The options screen, opened over the main menu in a layer of its own
-- (DoModal), so the menu stays the current level: the full-screen and mute
-- switches act at once; the three sliders move their sound groups while they
-- are dragged and play a sample of their level on release; OK stores the
-- levels and closes the screen.
ReadFile("scripts/widgets.lua")

local font = { kTextFont, 22, kIvory }

-- A switch with its caption on the right; the whole row toggles it.
local function Switch(t)
    t.type = kToggle
    t.x = 60
    t.w = 260
    t.h = 30
    t.graphics = { "ui/common/check_off.png", "ui/common/check_on.png", "ui/common/check_off_over.png",
                   "ui/common/check_on_over.png" }
    t.sound = "audio/sound/click.ogg"
    table.insert(t, Text{ name = "label", x = 34, y = 0, w = 226, h = 30, label = t.text,
                          flags = kVAlignCenter, font = font })
    t.text = nil
    return Button(t)
end

-- A level slider with its caption on the left.
local function Level(name, caption, y)
    return Group{
        Text{ name = name .. "label", x = 60, y = y, w = 180, h = 32, label = caption,
              flags = kVAlignCenter, font = font },
        Slider{ name = name, x = 250, y = y, w = 250, h = 32, hslider = true,
                railtop = "ui/options/rail_end1.png", railmid = "ui/options/rail_mid.png",
                railbot = "ui/options/rail_end2.png", sliderimage = "ui/options/thumb.png",
                sliderrollimage = "ui/options/thumb_over.png" },
    }
end

MakeDialog{
    Bitmap{ name = "veil", x = 0, y = 0, image = "ui/common/dim.png", alpha = true },
    Options{ name = "options", x = 120, y = 50, w = 560, h = 500,
        Bitmap{ name = "panel", x = 0, y = 0, image = "ui/common/panel_tall.png" },
        Text{ name = "heading", x = 20, y = 24, w = 520, h = 44, label = "options_heading",
              flags = kHAlignCenter, font = { kTextFont, 32, kGold } },
        Switch{ name = "fullscreen", text = "options_fullscreen", y = 96,
                command = function() ToggleFullScreen() end },
        Switch{ name = "mutebox", text = "options_mute", y = 140,
                command = function() ToggleSoundMute() end },
        Level("sfxlevelslider", "options_sfx", 210),
        Level("musiclevelslider", "options_music", 270),
        Level("voicelevelslider", "options_voice", 330),
        MenuButton{ name = "ok", text = "ok", x = 170, y = 412, close = true, default = true, cancel = true,
                      command = function() SaveVolumes() end },
    },
}
