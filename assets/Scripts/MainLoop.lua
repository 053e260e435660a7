-- The game's main loop: it opens the main menu, from which every screen runs,
-- and then waits for good. Its waiting coroutine is where screens opened later
-- run their own waits (the pause screen, dialogs).
local function MainLoop()
    QuitToMainMenu()
    while true do
        WaitForMessage()
    end
end
return MainLoop
