-- The game summary, opened from the level select: the player's score per
-- chapter and in all, and the bells, hints and skipped puzzles of the game.
-- The button goes back to the main menu.
ReadFile("scripts/widgets.lua")
MakeDialog{
    Bitmap{ name = "background", x = 0, y = 0, image = "ui/story/summary.png" },
    Summary{ name = "basewindow", x = 0, y = 0, w = 800, h = 600,
        SummaryView{ name = "view", x = 0, y = 0, w = 800, h = 600 },
        MenuButton{ name = "quit", text = "summary_back", x = 290, y = 520,
                      command = function() SummaryOnBtnQuitClick() QuitToMainMenu() end },
    }
}
