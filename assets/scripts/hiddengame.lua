-- A hidden-object scene: the controller with the scene view and the object
-- list, which lies over the view's lower strip and passes on the clicks that
-- miss its entries. The controller reads the level from the chapter's flow,
-- in which the scene leads to its result screen. The view's arrows that
-- scroll a long inventory are left out: the sample's scenes hold at most
-- four items, all of which the panel shows.
ReadFile("scripts/hiddenflow.lua")
MakeDialog{
    HiddenGame{ name = "basewindow", x = 0, y = 0, w = 800, h = 600,
                flow = HiddenResultFlow(ReadFile("scripts/flow01.lua")),
        HiddenView{ name = "view", x = 0, y = 0, w = 800, h = 600 },
        HiddenList{ name = "list", x = 0, y = 502, w = 800, h = 98 },
    },
}
