-- The morning paper after the first chapter: the page spins in, shows its
-- headline and photograph, and a click moves on.
MakeDialog{
    Bitmap{ name = "desk", x = 0, y = 0, image = "ui/story/desk.jpg" },
    Newspapers{ name = "basewindow", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua"),
        NewspapersView{ name = "view", x = 0, y = 0, w = 800, h = 600 },
    },
}
