-- The building blocks the game's menus and dialogs share: their fonts and
-- colours, the menu button and the dialog panel.

kButtonFont = "fonts/sansbold.mvec"
kTextFont = "fonts/serif.mvec"
kGold = Color(240, 212, 140)
kIvory = Color(244, 236, 216)

-- A 220 x 48 button showing the text of the string-table label "text" (text
-- windows look their labels up). The table may add "command", "close" and
-- the like.
function MenuButton(t)
    t.w = 220
    t.h = 48
    t.graphics = { "ui/common/button_up.png", "ui/common/button_down.png", "ui/common/button_over.png" }
    t.sound = "audio/sound/click.ogg"
    table.insert(t, Text{ name = "label", x = 0, y = 0, w = 220, h = 48, label = t.text,
                          flags = kHAlignCenter + kVAlignCenter, font = { kButtonFont, 20, kIvory } })
    t.text = nil
    return Button(t)
end

-- The panel of dialogs with a heading, centred on the screen; the table's
-- array part goes on top of it.
function DialogPanel(t)
    local panel = { name = t.name, x = kCenter, y = kCenter, w = 520, h = 320,
                    Bitmap{ name = "panel", x = 0, y = 0, image = "ui/common/panel.png" },
                    Text{ name = "heading", x = 20, y = 28, w = 480, h = 40, label = t.heading,
                          flags = kHAlignCenter, font = { kTextFont, 30, kGold } } }
    for i = 1, table.getn(t) do
        table.insert(panel, t[i])
    end
    return Window(panel)
end

-- A level left from a dialog (the pause screen's Main menu, the quit check's
-- Yes) first records an end it has reached (a puzzle's last piece placed, a
-- scene's last object found) as its closing timer would have; a
-- hidden-object scene in the middle is kept to be continued later. The scene
-- takes the global away once saved or ended, or while it may not be saved.
function KeepSceneForLater()
    if RecordReachedEnd then
        RecordReachedEnd()
    end
    if HiddenViewSaveProgress then
        HiddenViewSaveProgress()
    end
end
