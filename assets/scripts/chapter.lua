-- A chapter's title card: the title and subtitle typed on black, then the
-- chapter's first level.
MakeDialog{
    Chapter{ name = "basewindow", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua"),
        ChapterView{ name = "view", x = 0, y = 0, w = 800, h = 600 },
    },
}
