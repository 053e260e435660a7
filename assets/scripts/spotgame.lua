-- The spot-the-difference prototype, opened from the level select: the town
-- square at dusk twice, the right one as it is now and the left one as an
-- old photograph of it, with five differences (the pictures' top left
-- corners stand at (10, 90) and (400, 90)); the quit button goes back to
-- the level select.
ReadFile("scripts/widgets.lua")
local function Region(image, x, y)
    return { image = "prototype/spot/" .. image, layer = 1, x = x, y = y }
end
MakeDialog{
    SpotGame{ name = "spotgame", x = 0, y = 0, w = 800, h = 600,
        level = {
            background = "prototype/spot/right",
            backgroundbw = "prototype/spot/left",
            original = { Region("d1a", 200, 210), Region("d2a", 342, 142), Region("d3a", 45, 370),
                         Region("d4a", 120, 398), Region("d5a", 318, 355) },
            alternate = { Region("d1b", 590, 210), Region("d2b", 732, 142), Region("d3b", 435, 370),
                          Region("d4b", 510, 398), Region("d5b", 708, 355) },
        },
        Bitmap{ name = "background", x = 0, y = 0, image = "ui/backgrounds/bg_puzzle.jpg" },
        SpotView{ name = "view", x = 0, y = 0, w = 800, h = 600 },
        MenuButton{ name = "quit", text = "spot_quit", x = 570, y = 8,
                      command = function() SpotGameOnBtnQuitClick() end },
    },
}
