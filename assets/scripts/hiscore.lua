-- The high-score screen, a dialog over the screen that opens it: the local
-- table of the current game mode on the left, the server's tables after
-- "World scores", and the submission dialog behind "Submit". The HiscoreWindow fills the rows and shows the page's
-- texts; UpdateButtons shows the buttons that fit the page.
ReadFile("scripts/widgets.lua")

local font = { kTextFont, 20, kIvory }
local small = { kTextFont, 16, kIvory }
local heading = { kTextFont, 24, kGold }

-- Page states of the window: the local table, the two server requests, the
-- server's table and a failed request.
local kLocalPage, kServerPage, kErrorPage = 0, 4, 5

function UpdateButtons()
    local state = GetState()
    local online = not IsEnabled(kHiscoreLocalOnly)
    local settled = state == kLocalPage or state == kServerPage or state == kErrorPage
    EnableWindow("view", online and settled)
    EnableWindow("viewlocal", state ~= kLocalPage)
    EnableWindow("submit", online and settled and (EligibleScoreAvailable() or NumMedalsToSubmit() > 0))
end

-- The submission dialog; its result decides what the table shows next.
local function Submit()
    local result = DoModal("scripts/submit.lua")
    if result == "success" or result == "qualified" then
        SubmissionDone(result == "qualified")
    end
end

-- Back closes the dialog over the screen that opened it; the table launched
-- from the achievements menu is the only screen, so its Back leads to the
-- main menu, as the medals' does.
local back
if gHiscoreIsScreen then
    gHiscoreIsScreen = nil
    back = MenuButton{ name = "back", text = "hiscore_back", x = 540, y = 510,
                         command = function() QuitToMainMenu() end }
else
    back = MenuButton{ name = "back", text = "hiscore_back", x = 540, y = 510, close = true }
end

-- Ten rows of rank, name, score and the marker of a player's account.
local rows = { name = "leftpanel", x = 30, y = 110, w = 460, h = 470,
    Text{ name = "local", x = 0, y = 0, w = 440, h = 30, label = "hiscore_local", font = heading },
    Text{ name = "global", x = 0, y = 0, w = 440, h = 30, label = "hiscore_global", font = heading },
    Text{ name = "topplayers", x = 0, y = 0, w = 440, h = 30, label = "hiscore_topplayers", font = heading },
    Text{ name = "category", x = 0, y = 30, w = 440, h = 26, label = "", font = small },
}
for n = 1, 10 do
    local y = 30 + n * 32
    table.insert(rows, Text{ name = tostring(n), x = 0, y = y, w = 50, h = 30, label = "",
                                   flags = kHAlignRight, font = font })
    table.insert(rows, Text{ name = "name" .. n, x = 60, y = y, w = 240, h = 30, label = "", font = font })
    table.insert(rows, Text{ name = "score" .. n, x = 300, y = y, w = 120, h = 30, label = "",
                                   flags = kHAlignRight, font = font })
    table.insert(rows, Bitmap{ name = "p1_" .. n, x = 428, y = y + 7, image = "ui/hiscore/marker.png" })
end
table.insert(rows, MenuButton{ name = "scrollup", text = "hiscore_scrollup", x = 0, y = 400 })
table.insert(rows, MenuButton{ name = "scrolldown", text = "hiscore_scrolldown", x = 230, y = 400 })

MakeDialog{
    HiscoreWindow{ name = "hiscore", x = 0, y = 0, w = 800, h = 600,
        Bitmap{ name = "background", x = 0, y = 0, image = "ui/backgrounds/bg_tally.jpg" },
        Text{ name = "title", x = 30, y = 24, w = 740, h = 44, label = "hiscore_title",
                    font = { kTextFont, 36, kGold } },
        Text{ name = "gamemode", x = 30, y = 70, w = 460, h = 30, label = "", font = small },
        Window(rows),
        Window{ name = "rightpanel", x = 520, y = 110, w = 250, h = 200,
            Text{ name = "info", x = 0, y = 0, w = 250, h = 110, label = "hiscore_info", font = small },
            Text{ name = "eligibleasterisk", x = 0, y = 120, w = 20, h = 30, label = "#*", font = font },
            Text{ name = "eligible", x = 20, y = 120, w = 230, h = 70, label = "hiscore_eligible",
                        font = small },
        },
        Window{ name = "rightpanelsmall", x = 520, y = 110, w = 250, h = 200,
            Text{ name = "server", x = 0, y = 0, w = 250, h = 60, label = "hiscore_server", font = small },
            Text{ name = "error", x = 0, y = 0, w = 250, h = 120, label = "", font = small },
            Text{ name = "congratulations", x = 0, y = 0, w = 250, h = 80,
                        label = "hiscore_congratulations", font = small },
            Text{ name = "dnq", x = 0, y = 0, w = 250, h = 80, label = "hiscore_dnq", font = small },
            Text{ name = "yourrank", x = 0, y = 100, w = 250, h = 30, label = "", font = font },
            Text{ name = "yourrankglobalinfo", x = 0, y = 100, w = 250, h = 80,
                        label = "hiscore_yourrankglobalinfo", font = small },
        },
        MenuButton{ name = "view", text = "hiscore_view", x = 540, y = 330 },
        MenuButton{ name = "viewlocal", text = "hiscore_viewlocal", x = 540, y = 390 },
        MenuButton{ name = "submit", text = "hiscore_submit", x = 540, y = 450, command = Submit },
        back,
    },
}
