-- Asks whether to quit: run on a close request (the window's close box) and
-- by the main menu's Quit. A close request may come while no script waits, so
-- this opens its own layer and returns at once; Yes (Enter) quits, No
-- (Escape) closes it. A screen change that closes it presses No, so the
-- check can be asked again. While progress cannot be saved it says so.
if not gQuitVerifyOpen then
    gQuitVerifyOpen = true
    ReadFile("scripts/widgets.lua")
    PushModal("quitverify")
    MakeDialog{
        Bitmap{ name = "veil", x = 0, y = 0, image = "ui/common/dim.png", alpha = true },
        DialogPanel{ name = "quitverify", heading = "quit_heading",
            Text{ name = "question", x = 20, y = 90, w = 480, h = 60, label = "quit_question",
                  flags = kHAlignCenter, font = { kTextFont, 22, kIvory } },
            -- Changes that could not be saved are lost on quitting now.
            Text{ name = "unsaved", x = 20, y = 140, w = 480, h = 70, label = "#" .. UnsavedProgressText(),
                  flags = kHAlignCenter, font = { kTextFont, 18, kGold } },
            MenuButton{ name = "yes", text = "yes", x = 30, y = 220, default = true,
                          command = function()
                              -- The question says the case is left for later.
                              KeepSceneForLater()
                              PostMessage(CreateNamedMessage(kQuitNow, "quit"))
                          end },
            MenuButton{ name = "no", text = "no", x = 270, y = 220, close = true, cancel = true,
                          command = function() gQuitVerifyOpen = nil end },
        },
    }
    DoFitToChildren()
end
