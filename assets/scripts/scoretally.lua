-- The chapter's score tally of the "sco_" levels: on the desk the newspaper
-- spins in, shows the chapter's stories and counts the chapter score up; the
-- HUD's tabs show the game's page. Continue appears once the page is down.
-- "High scores" opens the local table, where the game total just recorded
-- stands and from where it can be submitted.
ReadFile("scripts/widgets.lua")
MakeDialog{
    Bitmap{ name = "desk", x = 0, y = 0, image = "ui/story/desk.jpg" },
    ScoreTally{ name = "basewindow", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua"),
        ScoreTallyView{ name = "view", x = 0, y = 0, w = 800, h = 600 },
        MenuButton{ name = "continue", text = "continue", x = 570, y = 44,
                      command = function() ScoreTallyOnBtnContinueClick() end },
        MenuButton{ name = "highscores", text = "highscores", x = 10, y = 44,
                      command = function() DoModal("scripts/hiscore.lua") end },
    }
}
