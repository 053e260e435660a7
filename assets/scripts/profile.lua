-- The dossiers, opened from the case file over its own layer: the view shows
-- the tabs of the characters met and the chosen one's dossier, paged by the
-- two arrows; Back closes the layer and returns to the case file.
local function Arrow(name, side, x, command)
    local base = "ui/recapscreen/arrow_" .. side
    return Button{ name = name, x = x, y = 534, w = 28, h = 40,
                   graphics = { base .. "_up.png", base .. "_down.png", base .. "_over.png" },
                   sound = "audio/sound/click.ogg", command = command }
end

MakeDialog{
    Profile{ name = "profile", x = 0, y = 0, w = 800, h = 600,
        Bitmap{ name = "background", x = 0, y = 0, image = "ui/recapscreen/profile/bg.png" },
        ProfileView{ name = "view", x = 0, y = 0, w = 800, h = 600,
            Arrow("buttonleft", "left", 540, function() ProfileViewOnBtnLeftClick() end),
            Arrow("buttonright", "right", 620, function() ProfileViewOnBtnRightClick() end) },
        Button{ name = "back", x = 134, y = 520, w = 140, h = 36, close = true,
                graphics = { "ui/recapscreen/button_up.png", "ui/recapscreen/button_down.png",
                             "ui/recapscreen/button_over.png" },
                sound = "audio/sound/click.ogg", command = function() ProfileOnBtnQuitClick() end,
                Text{ name = "label", x = 0, y = 0, w = 140, h = 36, label = "profile_back",
                      flags = kHAlignCenter + kVAlignCenter, font = { "fonts/sansbold.mvec", 16, Color(244, 236, 216) } } },
    }
}
