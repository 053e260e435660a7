-- The main menu. Its view draws the backdrop movie, the backdrop and the six
-- slips (play, change player, achievements, options, help, quit) and runs
-- the functions below when one is clicked; the controller fills in the
-- welcome texts, hides "changeplayer" while no player is chosen and
-- "moregames" when there is no cross-promotion list.
ReadFile("scripts/widgets.lua")

-- The player choice and the options open over the menu in a layer of their
-- own, so the menu and its music stay; the welcome and the change-player slip
-- follow the player chosen.
function OnProfilesClick()
    DoModal("scripts/chooseplayer.lua")
    SetWelcomeName()
    MainMenuInitButtonStates()
end

-- While the saved game holds players and none of them is chosen (the one
-- played was deleted in another copy of the game, or the saved game greets
-- none), Play opens the player choice first: nothing is played, or saved,
-- as no one. Once a player is chosen there, the play goes on.
function OnMainMenuPlayClick()
    if NeedsPlayerChoice() then
        -- Meanwhile the menu below welcomes no one by name.
        SetWelcomeName()
        OnProfilesClick()
        if NeedsPlayerChoice() then
            return
        end
    end
    MainMenuOnBtnPlaygameClick()
end

function OnAchivementsClick()
    MainMenuOnBtnAchiementMenuClick()
end

function OnOptionsClick()
    DoModal("scripts/options.lua")
end

function OnHelpClick()
    DoModal("scripts/help.lua")
end

function ConfirmQuit()
    ReadFile("scripts/quitverify.lua")
end

MakeDialog{
    -- The chapter's flow tells Play which saved levels the game still has.
    MainMenu{ name = "mainmenu", x = 0, y = 0, w = 800, h = 600, flow = ReadFile("scripts/flow01.lua"),
        MainMenuView{ name = "view", x = 0, y = 0, w = 800, h = 600 },
        Text{ name = "gametitle", x = 40, y = 60, w = 420, h = 60, label = "windowtitle",
              font = { kTextFont, 48, kGold } },
        Text{ name = "tagline", x = 44, y = 122, w = 420, h = 30, label = "mainmenu_tagline",
              font = { kTextFont, 20, kIvory } },
        Text{ name = "welcome_label", x = 500, y = 52, w = 280, h = 28, label = "", flags = kHAlignRight,
              font = { kTextFont, 20, kIvory } },
        Text{ name = "welcome", x = 500, y = 80, w = 280, h = 36, label = "", flags = kHAlignRight,
              font = { kTextFont, 28, kGold } },
        MenuButton{ name = "changeplayer", text = "not_you", x = 560, y = 122,
                      command = function() OnProfilesClick() end },
        MenuButton{ name = "moregames", text = "more_games", x = 560, y = 500,
                      command = function() DoModal("xsell/xsell.lua") end },
    },
}

-- Without a player the change-player slip is dimmed and hidden, so nothing
-- else would lead to the player choice: a new installation (or one whose last
-- player was deleted) opens it at once, and the play starts with a player.
if GetNumUsers() == 0 then
    OnProfilesClick()
end
