-- The game's main loop: it opens the main menu, from which every screen runs.
local function MainLoop()
    QuitToMainMenu()
end
return MainLoop
