-- The score submission dialog of the high-score screen: a name for an
-- anonymous entry, or an account with its password. While the server answers
-- the dialog shows that it is connecting; a refused name or a failed request
-- shows the error with an OK button that leads back to the fields. The dialog
-- closes itself with "success" or "qualified" in gReturnValue.
ReadFile("scripts/widgets.lua")

-- Only the medals when there is no score to submit.
local medalsOnly = not (EligibleScoreAvailable and EligibleScoreAvailable())
loadstring(GetLuaServerSubmitSetupVars(medalsOnly))()

local font = { kTextFont, 20, kIvory }
local fieldFont = { kButtonFont, 20, kGold }
local inputs = { "namelabel", "namebox", "nameedit", "accountlabel", "accountbox", "accountedit", "passlabel",
                 "passbox", "passedit", "remember", "submittoserver", "cancel" }

local function UpdateSubmitButton()
    EnableWindow("submittoserver", GetLabel("nameedit") ~= "" or GetLabel("accountedit") ~= "")
end

-- The waiting look hides the fields and shows that the dialog connects; the
-- error parts are the window's to show.
function SwitchModes(waiting)
    for _, name in ipairs(inputs) do
        EnableWindow(name, not waiting)
    end
    EnableWindow("submitconnect", waiting)
    EnableWindow("submiterror", false)
    EnableWindow("submiterrorok", false)
    if not waiting then
        UpdateSubmitButton()
    end
end

local function Send()
    SubmitToServer(GetLabel("nameedit"), GetLabel("accountedit"), GetLabel("passedit"),
                   GetButtonToggleState("remember"), gMedalsMode)
end

-- A text field inside the box that shows where it is; the text keeps clear
-- of the box's rim.
local function Field(name, y, text, t)
    t.name = name
    t.x = 206
    t.y = y
    t.w = 278
    t.h = 30
    t.label = text
    t.length = 32
    t.font = fieldFont
    return TextEdit(t)
end

local function FieldBox(name, y)
    return Bitmap{ name = name, x = 200, y = y, image = "ui/common/field.png" }
end

-- A check box with its label on the right; the whole row toggles it.
local function CheckBox(t)
    t.type = kToggle
    t.graphics = { "ui/common/check_off.png", "ui/common/check_on.png", "ui/common/check_off_over.png",
                   "ui/common/check_on_over.png" }
    t.sound = "audio/sound/click.ogg"
    table.insert(t, Text{ name = "label", x = 34, y = 0, w = 226, h = 30, label = t.text,
                          flags = kVAlignCenter, font = font })
    t.text = nil
    return Button(t)
end

MakeDialog{
    Bitmap{ name = "veil", x = 0, y = 0, image = "ui/common/dim.png" },
    SubmitWindow{ name = "submitwindow", x = kCenter, y = kCenter, w = 520, h = 320,
        Bitmap{ name = "panel", x = 0, y = 0, image = "ui/common/panel.png" },
        Text{ name = "heading", x = 20, y = 20, w = 480, h = 36, label = "submit_heading",
                    flags = kHAlignCenter, font = { kTextFont, 28, kGold } },
        Text{ name = "namelabel", x = 30, y = 62, w = 160, h = 30, label = "submit_name",
              flags = kVAlignCenter, font = font },
        FieldBox("namebox", 62),
        Field("nameedit", 62, gNameEdit, {}),
        Text{ name = "accountlabel", x = 30, y = 100, w = 160, h = 30, label = "submit_account",
              flags = kVAlignCenter, font = font },
        FieldBox("accountbox", 100),
        Field("accountedit", 100, gAccountEdit, {}),
        Text{ name = "passlabel", x = 30, y = 138, w = 160, h = 30, label = "submit_password",
              flags = kVAlignCenter, font = font },
        FieldBox("passbox", 138),
        Field("passedit", 138, gPassEdit, { password = true }),
        CheckBox{ name = "remember", text = "submit_remember", x = 200, y = 182 },
        MenuButton{ name = "submittoserver", text = "submit_send", x = 30, y = 250, command = Send },
        MenuButton{ name = "cancel", text = "submit_cancel", x = 270, y = 250, close = true },
        Text{ name = "submitconnect", x = 20, y = 120, w = 480, h = 40, label = "submit_connect",
                    flags = kHAlignCenter, font = font },
        Text{ name = "submiterror", x = 60, y = 70, w = 400, h = 160, label = "",
                    flags = kHAlignCenter, font = font },
        MenuButton{ name = "submiterrorok", text = "submit_ok", x = 150, y = 250,
                      command = function() SwitchModes(false) end },
    },
}
SetButtonToggleState("remember", gRemember)
SwitchModes(false)
