-- chunk name: ganimationscript
-- The animation vocabulary of every animated sprite's script state. It runs
-- before the sprite registers its native functions (SetCurrentFrame,
-- WaitLuaNextFrame, Die, Pause, IsPlaying, Load, GetScript, SetAlpha,
-- SetLayer, RemoveSprite, Random), so it only names them inside functions.
-- Frame numbers in the tables given to frames and loop are 1-based.

local frameDelay = 16

alpha = 1
alphadelta = 0
alphacount = 0

function delay(ms)
    frameDelay = ms
end

-- An absent value is passed on as nil, which sleeps 0 ms.
function pause(ms)
    WaitLuaNextFrame(ms)
end

function showFrame()
    WaitLuaNextFrame(frameDelay)
end

-- The next n frames shown by frames fade to 0.
function fadeout(n)
    alphadelta = -alpha / n
    alphacount = n
end

-- The next n frames shown by frames fade to 1.
function fadein(n)
    alphadelta = (1 - alpha) / n
    alphacount = n
end

function setAlpha(a)
    alpha = a
    SetAlpha(a)
end

function frames(t)
    count = table.getn(t)
    for i = 1, count do
        frame = t[i]
        if alphacount ~= 0 then
            alpha = alpha + alphadelta
            SetAlpha(alpha)
            alphacount = alphacount - 1
            if alphacount == 0 then
                alphadelta = 0
            end
        end
        SetCurrentFrame(frame - 1)
        WaitLuaNextFrame(frameDelay)
    end
end

function loop(n, t)
    for i = 1, n do
        frames(t)
    end
end

-- Plays a function of another animation inside the current coroutine:
-- run{ "name", image = "...", mask = "...", anim = "DoAnim" }. The sprite's
-- own image stays as it was.
function run(t)
    local name = t[1]
    local image = t.image or ""
    local mask = t.mask or ""
    local anim = t.anim or "DoAnim"
    if Load(name, image, mask) then
        local f = loadstring(GetScript() .. "; " .. anim .. "()")
        if f then
            f()
        end
    end
end

function die()
    Die()
end

function halt()
    Pause(true, -1)
end

function isPlaying(depth)
    return IsPlaying(depth or -1)
end

function endReferences()
end

function stop(depth)
    Pause(true, depth or -1)
end

function random(a, b)
    return Random(a, b)
end
