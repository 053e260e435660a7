-- Building blocks of the sample game's screens: text labels, buttons and the
-- screen every sample level shows until its real controller exists.

kSampleFont = "fonts/sansbold.mvec"
kSampleTextFont = "fonts/serif.mvec"
kSampleGold = Color(240, 212, 140)
kSampleIvory = Color(244, 236, 216)

-- A 220 x 48 button showing the text of the string-table label "text" (text
-- windows look their labels up). The table may add "command", "close" and
-- the like.
function SampleButton(t)
    t.w = 220
    t.h = 48
    t.graphics = { "ui/common/button_up.png", "ui/common/button_down.png", "ui/common/button_over.png" }
    t.sound = "audio/sound/click.ogg"
    table.insert(t, Text{ name = "label", x = 0, y = 0, w = 220, h = 48, label = t.text,
                          flags = kHAlignCenter + kVAlignCenter, font = { kSampleFont, 20, kSampleIvory } })
    t.text = nil
    return Button(t)
end

-- The panel of dialogs with a heading, centred on the screen; the table's
-- array part goes on top of it.
function SamplePanel(t)
    local panel = { name = t.name, x = kCenter, y = kCenter, w = 520, h = 320,
                    Bitmap{ name = "panel", x = 0, y = 0, image = "ui/common/panel.png" },
                    Text{ name = "heading", x = 20, y = 28, w = 480, h = 40, label = t.heading,
                          flags = kHAlignCenter, font = { kSampleTextFont, 30, kSampleGold } } }
    for i = 1, table.getn(t) do
        table.insert(panel, t[i])
    end
    return Window(panel)
end

-- The screen of a sample level: its kind's background, the kind as heading,
-- the level's title (the controller fills it in from the flow table) and the
-- Continue button that leaves through the level flow; "extras", when given,
-- lists further windows of the screen, and a view, when given, lies between
-- the background and the card.
function SampleLevelScreen(kind, background, extras, view)
    local flow = ReadFile("scripts/flow01.lua")
    local level = { name = "basewindow", x = 0, y = 0, w = 800, h = 600, flow = flow,
        Bitmap{ name = "background", x = 0, y = 0, image = background } }
    if view then
        table.insert(level, view)
    end
    table.insert(level, SamplePanel{ name = "card", heading = kind,
        Text{ name = "title", x = 20, y = 110, w = 480, h = 80, label = "",
              flags = kHAlignCenter + kVAlignCenter, font = { kSampleTextFont, 40, kSampleIvory } },
        SampleButton{ name = "continue", text = "continue", x = 150, y = 230 },
    })
    for i = 1, table.getn(extras or {}) do
        table.insert(level, extras[i])
    end
    MakeDialog{ SampleLevel(level) }
end
