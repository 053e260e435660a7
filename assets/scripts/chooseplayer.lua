-- The player choice, opened over the main menu in a layer of its own
-- (DoModal): the stored players as up to ten slots, a name field, and New,
-- Rename, Delete and OK. The native window hands over the names (as strings,
-- whatever they hold) and says which slot is chosen; the players themselves
-- are the settings service's.
ReadFile("scripts/widgets.lua")

local font = { kTextFont, 22, kIvory }
local kSlots = 10

-- A name as text to show: the text mark-up reads "\" and "<" itself, so
-- both are escaped and the name shows as typed.
local function Shown(name)
    return (string.gsub(name, "([\\<])", "\\%1"))
end

local function Say(label)
    SetLabel("message", label ~= "" and GetString(label) or "")
end

-- Called by the native window with the current player's index, the number of
-- players and the first ten names.
function UpdatePlayerChoices(current, count, names)
    for i = 0, kSlots - 1 do
        local slot = "button" .. i
        local name = names[i + 1]
        EnableWindow(slot, name ~= nil)
        SetLabel(slot, name and Shown(name) or "")
        SetButtonToggleState(slot, name ~= nil and i == current)
    end
    local chosen = current >= 0 and current < kSlots and names[current + 1] ~= nil
    EnableWindow("rename", chosen)
    EnableWindow("delete", chosen)
    EnableWindow("new", count < kSlots)
end

-- A name typed that the saved game refused (another copy of the game may
-- have changed the players a moment ago): it stays typed, the list, read
-- again, shows the saved game's players, and the reason is said: `why`, or
-- left out, the one the list read again shows (the name is another
-- player's, else the saved game holds as many players as the list shows).
local function Refused(name, why)
    SetPlayerChoices()
    SetLabel("playername", name)
    Say(why or (IsNameInUse(name) and "chooseplayer_inuse" or "chooseplayer_full"))
end

-- The name typed, or nil (and why not said) when it cannot be used.
local function NewName()
    local name = GetLabel("playername")
    if name == "" then
        Say("chooseplayer_noname")
        return nil
    end
    if IsNameInUse(name) then
        Refused(name, "chooseplayer_inuse")
        return nil
    end
    SetLabel("playername", "")
    Say("")
    return name
end

-- The number of the slot lit, or nil (and the player asked to choose): the
-- game never chooses a player for the player.
local function Chosen()
    for i = 0, kSlots - 1 do
        if GetButtonToggleState("button" .. i) then
            return i
        end
    end
    Say("chooseplayer_choose")
    return nil
end

local function Slot(i)
    return Button{ name = "button" .. i, type = kRadio, x = (i < 5) and 0 or 270, y = ((i < 5) and i or (i - 5)) * 42,
                   w = 250, h = 36, sound = "audio/sound/click.ogg",
                   graphics = { "ui/chooseplayer/slot_off.png", "ui/chooseplayer/slot_on.png",
                                "ui/chooseplayer/slot_off_over.png", "ui/chooseplayer/slot_on_over.png" },
                   -- The slot's own number: the command may run before the
                   -- click has switched the slot on.
                   command = function() SetCurrentUser(i); SetPlayerChoices() end,
                   Text{ name = "label", x = 14, y = 0, w = 226, h = 36, label = "",
                         flags = kVAlignCenter, font = font } }
end

local slots = { name = "players", x = 20, y = 76, w = 520, h = 206 }
for i = 0, kSlots - 1 do
    table.insert(slots, Slot(i))
end

MakeDialog{
    Bitmap{ name = "veil", x = 0, y = 0, image = "ui/common/dim.png", alpha = true },
    ChoosePlayer{ name = "chooseplayer", x = 120, y = 50, w = 560, h = 500,
        Bitmap{ name = "panel", x = 0, y = 0, image = "ui/common/panel_tall.png" },
        Text{ name = "heading", x = 20, y = 20, w = 520, h = 44, label = "chooseplayer_heading",
              flags = kHAlignCenter, font = { kTextFont, 32, kGold } },
        Window(slots),
        Text{ name = "namelabel", x = 30, y = 292, w = 120, h = 30, label = "chooseplayer_name",
              flags = kVAlignCenter, font = font },
        Bitmap{ name = "namebox", x = 150, y = 292, image = "ui/common/field.png" },
        TextEdit{ name = "playername", x = 156, y = 292, w = 278, h = 30, label = "", length = 24,
                  flags = kVAlignCenter, font = { kButtonFont, 20, kGold } },
        Text{ name = "message", x = 20, y = 326, w = 520, h = 26, label = "",
              flags = kHAlignCenter, font = { kTextFont, 18, kGold } },
        MenuButton{ name = "new", text = "chooseplayer_new", x = 40, y = 360,
                      command = function()
                          local name = NewName()
                          if name then
                              if CreateNewUser(name) then
                                  SetPlayerChoices()
                              else
                                  Refused(name)
                              end
                          end
                      end },
        MenuButton{ name = "rename", text = "chooseplayer_rename", x = 300, y = 360,
                      command = function()
                          local slot = Chosen()
                          local name = slot and NewName()
                          if not name then
                              return
                          end
                          -- A player another copy deleted is renamed no
                          -- more (a notice says so); the name typed stays.
                          if not SetCurrentUser(slot) then
                              SetPlayerChoices()
                              SetLabel("playername", name)
                              return
                          end
                          -- Refused as another player's name, which the
                          -- list read again shows, or as it could not be
                          -- saved (a notice says why): the name typed stays.
                          if not ChangeCurrentUserName(name) then
                              SetPlayerChoices()
                              SetLabel("playername", name)
                              if IsNameInUse(name) then
                                  Say("chooseplayer_inuse")
                              end
                              return
                          end
                          SetPlayerChoices()
                      end },
        MenuButton{ name = "delete", text = "chooseplayer_delete", x = 40, y = 424,
                      command = function()
                          local slot = Chosen()
                          if slot then
                              DeleteUser(slot)
                              SetPlayerChoices()
                          end
                      end },
        -- OK closes only with a player to play as: the one lit, or with
        -- none yet, the name typed as the first one (or the screen says a
        -- choice or a name is needed).
        MenuButton{ name = "ok", text = "ok", x = 300, y = 424, default = true, cancel = true,
                      command = function()
                          if GetNumUsers() > 0 then
                              local slot = Chosen()
                              if not slot then
                                  return
                              end
                              -- A player another copy deleted since the list
                              -- was shown: the notice says so, and the list
                              -- stays open without them.
                              if not SetCurrentUser(slot) then
                                  SetPlayerChoices()
                                  return
                              end
                          else
                              local name = NewName()
                              if not name then
                                  return
                              end
                              if not CreateNewUser(name) then
                                  Refused(name)
                                  return
                              end
                          end
                          -- DoModal names the layer after the screen's file.
                          DoPopModal("scripts/chooseplayer.lua")
                      end },
    },
}

-- Typing goes to the name field from the start: a new installation's player
-- types a name and presses Enter.
SetFocus("playername")
