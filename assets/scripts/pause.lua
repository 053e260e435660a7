-- The pause screen, opened with DoModal when the game loses the focus during
-- a level that can pause. While it is open the game state "pause" is "1", so
-- losing the focus again opens no second one. Resume is the cancel and the
-- default button (Escape and Enter), which a screen change also presses when
-- it closes the screen, so "pause" never stays set. The veil lets the level
-- show through: marked see-through, the layers under it are drawn every frame.
ReadFile("scripts/widgets.lua")
SetState(kPause, 1)
MakeDialog{
    Bitmap{ name = "veil", x = 0, y = 0, image = "ui/common/dim.png", alpha = true },
    DialogPanel{ name = "pause", heading = "paused",
        Text{ name = "hint", x = 20, y = 90, w = 480, h = 60, label = "paused_hint",
              flags = kHAlignCenter, font = { kTextFont, 20, kIvory } },
        MenuButton{ name = "resume", text = "resume", x = 150, y = 170, close = true,
                      cancel = true, default = true,
                      command = function() SetState(kPause, 0) end },
        MenuButton{ name = "mainmenu", text = "mainmenu", x = 150, y = 234,
                      command = function()
                          SetState(kPause, 0)
                          KeepSceneForLater()
                          QuitToMainMenu()
                      end },
    },
}
