-- A hidden-object scene: the controller with the scene view and the object
-- list, which lies over the view's lower strip and passes on the clicks that
-- miss its entries. The controller reads the level from the chapter's flow;
-- a scene played for results shows them over itself when it ends. The
-- view's arrows that scroll a long inventory are left out: the chapter's
-- scenes hold at most four items, all of which the panel shows.
MakeDialog{
    HiddenGame{ name = "basewindow", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua"),
        HiddenView{ name = "view", x = 0, y = 0, w = 800, h = 600 },
        HiddenList{ name = "list", x = 0, y = 502, w = 800, h = 98 },
    },
}
