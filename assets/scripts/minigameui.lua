-- The screen every mini-game shares: the controller "basewindow" with the
-- chapter's flow, the puzzle's view "view" over the whole screen, the faint
-- backdrop "backgroundimage" behind it when one is given, and the "skip"
-- button, which shows after ten seconds of play and asks the controller to
-- skip. "viewExtras" lists windows that go inside the view. The button sits
-- at the top right unless "skipPlace" ({ x, y }) puts it where the puzzle
-- leaves room.
ReadFile("scripts/widgets.lua")

function MiniGameScreen(controller, view, onSkip, background, viewExtras, skipPlace)
    local screen = { name = "basewindow", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua") }
    if background then
        table.insert(screen, Bitmap{ name = "backgroundimage", x = 0, y = 0, image = background })
    end
    local viewTable = { name = "view", x = 0, y = 0, w = 800, h = 600 }
    for i = 1, table.getn(viewExtras or {}) do
        table.insert(viewTable, viewExtras[i])
    end
    table.insert(screen, view(viewTable))
    if onSkip then
        local place = skipPlace or { 570, 8 }
        table.insert(screen, MenuButton{ name = "skip", text = "minigame_skip_button", x = place[1], y = place[2],
                                           command = onSkip })
    end
    MakeDialog{ controller(screen) }
end
