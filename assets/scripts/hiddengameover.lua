-- The result screen of a hidden-object scene, opened over the finished scene
-- (which stays the current level): objects found, hints and missed clicks
-- with their scores, the total and its medal. The score counts 3000 for each
-- object found, 1000 off for each hint and 200 for each missed click, never
-- below 0. Play again plays the scene from its start (its saved progress
-- ended with its results), Case File opens the case file over the screen and
-- Continue goes on to the level after the scene.
ReadFile("scripts/widgets.lua")

local function Count(key)
    local n = tonumber(GetState(key)) or 0
    if n < 0 then
        return 0
    end
    return n
end

local found = Count("num_found")
local hints = Count("hintused")
local misses = Count("num_missclick")
local base = 3000 * found
local hintScore = -1000 * hints
local missScore = -200 * misses
local total = base + hintScore + missScore
if total < 0 then
    total = 0
end
SetState("HiddenGameBaseScore", string.format("%d", base))
SetState("HiddenGameHintUsed", string.format("%d", hints))
SetState("HiddenGameHintScore", string.format("%d", hintScore))
SetState("HiddenGameClickMissed", string.format("%d", misses))
SetState("HiddenGameMissedPenalty", string.format("%d", missScore))
SetState("HiddenGameTotalScore", string.format("%d", total))

-- A score line: its label, the count ("info") and the score.
local function Line(y, label, info, score)
    local font = { kTextFont, 24, kIvory }
    return Text{ name = label, x = 150, y = y, w = 230, h = 34, label = label, flags = kVAlignCenter,
                 font = font },
           Text{ name = info, x = 380, y = y, w = 60, h = 34, label = "", flags = kHAlignRight + kVAlignCenter,
                 font = font },
           Text{ name = score, x = 445, y = y, w = 115, h = 34, label = "", flags = kHAlignRight + kVAlignCenter,
                 font = font }
end

local function Medal(name)
    return Bitmap{ name = name, x = 572, y = 166, image = "ui/hiddenobject/result/medal_" .. name .. ".png" }
end

-- The found objects have no count of their own on the screen: the base
-- score stands for them.
local foundLabel, foundInfo, foundScore = Line(170, "hidden_result_found", "foundcount", "basescore")
local hintLabel, hintInfo, hintScoreText = Line(214, "hidden_result_hints", "hintinfo", "hintscore")
local missLabel, missInfo, missScoreText = Line(258, "hidden_result_misses", "missinfo", "missscore")

MakeDialog{
    HiddenGameOver{ name = "gameover", x = 0, y = 0, w = 800, h = 600,
        Bitmap{ name = "veil", x = 0, y = 0, image = "ui/common/dim.png" },
        Bitmap{ name = "panel", x = 120, y = 50, image = "ui/common/panel_tall.png" },
        HiddenGameOverView{ name = "view", x = 0, y = 0, w = 800, h = 600,
            Text{ name = "heading", x = 150, y = 90, w = 420, h = 50, label = "hidden_result_heading",
                  flags = kVAlignCenter, font = { kTextFont, 36, kGold } },
            foundLabel, foundScore,
            hintLabel, hintInfo, hintScoreText,
            missLabel, missInfo, missScoreText,
            Text{ name = "hidden_result_total", x = 150, y = 316, w = 230, h = 40,
                  label = "hidden_result_total", flags = kVAlignCenter, font = { kTextFont, 30, kGold } },
            Text{ name = "totalscore", x = 380, y = 316, w = 180, h = 40, label = "",
                  flags = kHAlignRight + kVAlignCenter, font = { kTextFont, 30, kGold } },
            Medal("bronze"), Medal("silver"), Medal("gold"),
        },
        MenuButton{ name = "casefile", text = "hud_recap", x = 290, y = 380,
                    command = function() HiddenGameOverOnBtnContinueClick() end },
        MenuButton{ name = "again", text = "hidden_result_again", x = 150, y = 440,
                    command = function() HiddenGameOverOnBtnResetClick() end },
        MenuButton{ name = "continue", text = "continue", x = 430, y = 440,
                    command = function() HiddenGameOnBtnQuitClick() end },
    },
}
