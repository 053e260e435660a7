-- The result screen of the mini-games, in a modal layer of its own: the
-- question whether to skip a puzzle, the message of a lost one, or the score
-- of a won one with its medal. The window picks the layout from the game
-- state and labels the buttons; the left button carries on, the right one
-- refuses the skip or replays (closing the screen is this script's part).
-- A backdrop given clear fades in over the puzzle; this one is drawn at once.
ReadFile("scripts/widgets.lua")

local function Caption(name, label, y)
    return Text{ name = name, x = 60, y = y, w = 200, h = 32, label = label,
                 flags = kHAlignLeft + kVAlignCenter, font = { kTextFont, 22, kGold } }
end
local function Value(name, x, y, w)
    return Text{ name = name, x = x, y = y, w = w, h = 32, label = "",
                 flags = kHAlignRight + kVAlignCenter, font = { kTextFont, 22, kIvory } }
end

MakeDialog{
    MiniGameOver{ name = "minigameover", x = 0, y = 0, w = 800, h = 600,
        Bitmap{ name = "backgroundimage", x = 0, y = 0, image = "ui/minigameover/backdrop.png", alpha = true },
        Window{ name = "result", x = kCenter, y = kCenter, w = 560, h = 380,
            Bitmap{ name = "panel", x = 0, y = 0, image = "ui/minigameover/panel.png" },
            Text{ name = "header", x = 20, y = 26, w = 520, h = 44, label = "minigame_over_header",
                  flags = kHAlignCenter, font = { kTextFont, 32, kGold } },
            -- The heading's divider, shown and hidden with the heading.
            Bitmap{ name = "headerrule", x = 60, y = 77, image = "ui/minigameover/rule.png" },
            -- The message is shown only without the heading: it stands in the
            -- middle of the panel above the buttons.
            Text{ name = "bodytext", x = 50, y = 40, w = 460, h = 220, label = "",
                  flags = kHAlignCenter + kVAlignCenter, font = { kTextFont, 24, kIvory } },
            Caption("timelabel", "minigame_over_time", 100),
            Caption("hintlabel", "minigame_over_hints", 140),
            Caption("totallabel", "minigame_over_total", 196),
            Value("timeinfo", 200, 100, 120), Value("timescore", 330, 100, 100),
            Value("hintinfo", 200, 140, 120), Value("hintscore", 330, 140, 100),
            Value("totalscore", 230, 196, 200),
            Bitmap{ name = "bronze", x = 440, y = 96, image = "ui/minigameover/bronze.png", alpha = true },
            Bitmap{ name = "silver", x = 440, y = 96, image = "ui/minigameover/silver.png", alpha = true },
            Bitmap{ name = "gold", x = 440, y = 96, image = "ui/minigameover/gold.png", alpha = true },
            MenuButton{ name = "buttonleft", text = "continue", x = 50, y = 290, default = true,
                          command = function() MiniGameOverOnBtnContinueClick() end },
            MenuButton{ name = "buttonright", text = "continue", x = 290, y = 290, close = true,
                          cancel = true, command = function() MiniGameOverOnBtnResetClick() end },
        },
    },
}
