-- The chapter's flow as the hidden-object scenes hand it on: a scene that is
-- played for results leads to the result screen, and the result screen,
-- shown after a scene, leads where that scene led.
kHiddenResultScreen = "scripts/hiddengameover.lua"

-- The level after the named one: its "next", else the entry after it; nil
-- when the flow has no such level.
function HiddenNextOf(flow, name)
    local count = table.getn(flow)
    for i = 1, count do
        local entry = flow[i]
        if entry.name == name then
            if entry.next and entry.next ~= "" then
                return entry.next
            end
            if i < count then
                return flow[i + 1].name
            end
            return nil
        end
    end
    return nil
end

local function ForResults(entry)
    return string.sub(entry.name, 1, 4) == "hog_" and not (entry.table and entry.table.nongame)
end

-- A copy of the flow with every scene played for results leading to the
-- result screen; with `scene` named, the result screen's own entry follows,
-- leading on where that scene led. A scene whose way on is unknown (the game
-- was resumed on the result screen) goes on after the first such scene.
function HiddenResultFlow(flow, scene)
    local copy = {}
    local first = nil
    for i = 1, table.getn(flow) do
        local entry = {}
        for key, value in pairs(flow[i]) do
            entry[key] = value
        end
        if ForResults(entry) then
            first = first or entry.name
            entry.next = kHiddenResultScreen
        end
        table.insert(copy, entry)
    end
    local after = HiddenNextOf(flow, scene or "") or HiddenNextOf(flow, first or "")
    table.insert(copy, { name = kHiddenResultScreen, next = after })
    return copy
end
