-- The city map of the "map_" levels: the controller with the chapter's flow,
-- the town's picture under the view that shows the destinations of the
-- level's table, the heroine's thought and the HUD.
MakeDialog{
    Map{ name = "basewindow", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua"),
         Bitmap{ name = "background", x = 0, y = 0, image = "ui/map/bg_city.png" },
         MapView{ name = "view", x = 0, y = 0, w = 800, h = 600 } }
}
