-- The caught screen, opened over the hidden-object scene when the patrol finds
-- the light on: the constable in the open door, and the choice to try the
-- scene again from its start or to go back to the main menu.
ReadFile("scripts/widgets.lua")
MakeDialog{
    HiddenCaught{ name = "caught", x = 0, y = 0, w = 800, h = 600,
        Bitmap{ name = "background", x = 0, y = 0, image = "ui/hiddenobject/caught/caught_bg" },
        Text{ name = "heading", x = 0, y = 24, w = 800, h = 56, label = "hidden_caught_heading",
              flags = kHAlignCenter + kVAlignCenter, font = { kTextFont, 44, kGold } },
        Text{ name = "story", x = 120, y = 440, w = 560, h = 60, label = "hidden_caught_text",
              flags = kHAlignCenter + kVAlignCenter, font = { kTextFont, 22, kIvory } },
        MenuButton{ name = "replay", text = "hidden_caught_replay", x = 150, y = 520,
                      command = function() HiddenCaughtOnBtnReplayClick() end },
        MenuButton{ name = "quit", text = "hidden_caught_quit", x = 430, y = 520, cancel = true,
                      command = function() HiddenCaughtOnBtnQuitClick() end },
    },
}
