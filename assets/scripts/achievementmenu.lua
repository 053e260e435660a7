-- The achievements menu, launched from the main menu as a screen of its own:
-- the high-score table, the medals, or back to the main menu.
ReadFile("scripts/widgets.lua")
MakeDialog{
    AchievementMenu{ name = "achievementmenu", x = 0, y = 0, w = 800, h = 600,
        Bitmap{ name = "background", x = 0, y = 0, image = "ui/mainmenu/bg_mainmenu.jpg" },
        DialogPanel{ name = "menu", heading = "achievements_heading",
            MenuButton{ name = "hiscore", text = "achievements_hiscore", x = 150, y = 96,
                          command = function()
                              -- Launched as a screen of its own, the table has no
                              -- screen below it to close back to.
                              gHiscoreIsScreen = true
                              AchievementMenuOnBtnHiscoreClick()
                          end },
            MenuButton{ name = "medals", text = "achievements_medals", x = 150, y = 160,
                          command = function() AchievementMenuOnBtnMedalClick() end },
            MenuButton{ name = "quit", text = "achievements_back", x = 150, y = 224, cancel = true,
                          command = function() AchievementMenuOnBtnQuitClick() end },
        },
    },
}
