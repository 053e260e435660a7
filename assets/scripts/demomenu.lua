-- The level select, a developer's screen: one button per level of the sample
-- chapter, in the order of its flow table, each launching its level, and one each
-- for the game summary and the spot-the-difference prototype. The HUD's
-- menu button opens the pause screen, whose Main menu leads back.
-- A level that is a screen script of its own is named without its folder and
-- ending, so that its name reads whole on its plate.
local function ShortName(level)
    local name = string.gsub(level, "^scripts/", "")
    name = string.gsub(name, "%.lua$", "")
    return name
end
local flow = ReadFile("scripts/flow01.lua")
local links = { instruction = "demomenu_instruction" }
for i = 1, table.getn(flow) do
    table.insert(links, { name = ShortName(flow[i].name), level = flow[i].name })
end
-- The game summary is no level of the chapter; it opens from here.
table.insert(links, { name = ShortName("scripts/summary.lua"), level = "scripts/summary.lua" })
-- The spot-the-difference prototype stands outside the chapter.
table.insert(links, { name = "spotgame", level = "scripts/spotgame.lua" })
MakeDialog{
    DemoMenu{ name = "demomenu", x = 0, y = 0, w = 800, h = 600, links = links,
        Bitmap{ name = "background", x = 0, y = 0, image = "ui/backgrounds/bg_chapter.jpg" },
        DemomenuView{ name = "view", x = 0, y = 0, w = 800, h = 600 },
    },
}
