-- The main menu: Continue (shown only when the player has a saved position)
-- resumes the game, New game starts the chapter, Quit asks before quitting.
ReadFile("scripts/sampleui.lua")
MakeDialog{
    SampleMainMenu{ name = "mainmenu", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua"),
        Bitmap{ name = "background", x = 0, y = 0, image = "ui/mainmenu/bg_mainmenu.jpg" },
        Text{ name = "gametitle", x = 40, y = 60, w = 420, h = 60, label = "windowtitle",
              font = { kSampleTextFont, 48, kSampleGold } },
        Text{ name = "tagline", x = 44, y = 122, w = 420, h = 30, label = "mainmenu_tagline",
              font = { kSampleTextFont, 20, kSampleIvory } },
        SampleButton{ name = "resume", text = "continue", x = 60, y = 220 },
        SampleButton{ name = "newgame", text = "newgame", x = 60, y = 284 },
        SampleButton{ name = "quit", text = "quit", x = 60, y = 348,
                      command = function() ReadFile("scripts/quitverify.lua") end },
    },
}
