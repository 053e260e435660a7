-- The case file, opened over a screen from its HUD or run as a "tav_" level
-- of the flow. The layer is named "Recap": Continue (and Restart over a
-- paused game) close the layers down to it. The view draws the chapter's
-- page; the arrows beside the title turn the chapters, those of the evidence
-- and the people turn their lists (the view shows or hides them).
SetWindowName("Recap")

local function Arrow(name, side, x, y, command)
    local base = "ui/recapscreen/arrow_" .. side
    return Button{ name = name, x = x, y = y, w = 28, h = 40,
                   graphics = { base .. "_up.png", base .. "_down.png", base .. "_over.png" },
                   sound = "audio/sound/click.ogg", command = command }
end

local function RecapButton(name, label, x, command)
    return Button{ name = name, x = x, y = 16, w = 140, h = 36,
                   graphics = { "ui/recapscreen/button_up.png", "ui/recapscreen/button_down.png",
                                "ui/recapscreen/button_over.png" },
                   sound = "audio/sound/click.ogg", command = command,
                   Text{ name = "label", x = 0, y = 0, w = 140, h = 36, label = label,
                         flags = kHAlignCenter + kVAlignCenter, font = { "fonts/sansbold.mvec", 16, Color(244, 236, 216) } } }
end

MakeDialog{
    Recap{ name = "recap", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua"),
        Bitmap{ name = "background", x = 0, y = 0, image = "ui/recapscreen/bg.png" },
        RecapView{ name = "view", x = 0, y = 0, w = 800, h = 600 },
        RecapButton("restart", "recap_restart", 36, function() RecapOnBtnRestartClick() end),
        RecapButton("continue", "recap_continue", 636, function() RecapOnBtnContinueClick() end),
        Arrow("chapter_prev", "left", 186, 16, function() RecapViewOnBtnChapterPrev() end),
        Arrow("chapter_next", "right", 600, 16, function() RecapViewOnBtnChapterNext() end),
        Arrow("profiles_prev", "left", 488, 152, function() RecapViewOnBtnProfilesPrev() end),
        Arrow("profiles_next", "right", 750, 152, function() RecapViewOnBtnProfilesNext() end),
        Arrow("evidences_prev", "left", 486, 327, function() RecapViewOnBtnEvidencesPrev() end),
        Arrow("evidences_next", "right", 752, 327, function() RecapViewOnBtnEvidencesNext() end),
    }
}
