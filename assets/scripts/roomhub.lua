-- The room hub of the "rss_" levels: the controller with the chapter's flow
-- and the view that shows the place's picture, its rooms and the HUD; the
-- view's exit button shows once every room is done and leaves the hub.
ReadFile("scripts/widgets.lua")
MakeDialog{
    RoomHub{ name = "basewindow", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua"),
             RoomHubView{ name = "view", x = 0, y = 0, w = 800, h = 600,
                          MenuButton{ name = "exit", text = "hub_exit", x = 560, y = 24,
                                        command = function() RoomHubViewOnBtnExitClick() end } } }
}
