-- The credits, scrolling until the player goes back to the main menu.
ReadFile("scripts/widgets.lua")
MakeDialog{
    Credits{ name = "credits", x = 0, y = 0, w = 800, h = 600,
             time = 60000, intropause = 2000, columngap = 40, columnwidth = 340,
             font = "fonts/gilsans.mvec", fontsize = 18,
             fontcolor = FColor(1, 1, 1, 1), headercolor = FColor(1, 0.8, 0.2, 1),
             file = "credits.txt" },
    MenuButton{ name = "back", text = "credits_back", x = 560, y = 540, cancel = true,
                  command = function() QuitToMainMenu() end },
}
