-- The vocabulary of particle effect scripts. Operators on expression values
-- and particle members build value nodes ({cmd = name, params = args}) that
-- the engine's CompileParam turns into node programs; nothing is evaluated
-- here. Runs once in every new particle state, after the engine's natives and
-- node constructors and before the renderer defines pPosition ... pFrame.

ValueMT = {}

-- Unary minus hands the operand and a nil; the node takes the operand alone.
local function Operators(mt)
    mt.__lt = function(...) return CreateValue("lt", arg) end
    mt.__le = function(...) return CreateValue("le", arg) end
    mt.__add = function(...) return CreateValue("add", arg) end
    mt.__sub = function(...) return CreateValue("sub", arg) end
    mt.__div = function(...) return CreateValue("div", arg) end
    mt.__mul = function(...) return CreateValue("mul", arg) end
    mt.__unm = function(a) return CreateValue("unm", {a, n = 1}) end
end

Operators(ValueMT)

ValueMT.__index = function(value, key)
    if type(key) == "number" then
        return CreateValue("vindex", {value, key})
    end
    return ValueMT[key]
end

function CreateValue(name, args)
    t = {cmd = name, params = args}
    setmetatable(t, ValueMT)
    return t
end

Operators(ParticleMemberMT)

ParticleMemberMT.__index = function(member, key)
    if type(key) == "number" then
        base, size = GetParticleMemberParts(member)
        return CreateValue("index", {base, key})
    end
    return ParticleMemberMT[key]
end

ParticleMemberMT.Init = function(member, value)
    base, size = GetParticleMemberParts(member)
    CompileParameters({CreateValue("assign", {value, base, size})})
    AccumulateInitStream()
end

ParticleMemberMT.Anim = function(member, value)
    base, size = GetParticleMemberParts(member)
    CompileParameters({CreateValue("assign", {value, base, size})})
    AccumulateAnimStream()
end

function fGreater(a, b)
    return fLess(b, a)
end

function fGreaterEqual(a, b)
    return fLessEqual(b, a)
end

-- Whole statements; both run with the animation.
function Init(statement)
    CompileParameters({statement})
    AccumulateAnimStream()
end

function Anim(statement)
    CompileParameters({statement})
    AccumulateAnimStream()
end

function CompileParameters(params)
    sizes = {}
    table.foreachi(params, function(i, p) sizes[i] = CompileParam(p) end)
    return sizes
end

function Spawn(num)
    CreateParticles(num)
    Create()
end

function Value(x)
    local v = {x}
    setmetatable(v, ValueMT)
    return v
end

function Vec2(x, y)
    local v = {x, y}
    setmetatable(v, ValueMT)
    return v
end

function Vec3(x, y, z)
    local v = {x, y, z}
    setmetatable(v, ValueMT)
    return v
end

function Color(r, g, b, a)
    local v = {r, g, b, a}
    setmetatable(v, ValueMT)
    return v
end

kBlendNormal = 0
kBlendOpaque = 1
kBlendAdditiveAlpha = 2
kBlendSubtractive = 3
kBlendMultiplicative = 4
kBlendMode = "blendmode"

function SetBlendMode(mode)
    SetRendererOption1(kBlendMode, mode)
end

-- Whole particles per frame at a rate per second, the fraction carried over.
function NewParticleGenerator()
    local a = 0
    ParticlesPerSecond = function(rate, milliseconds)
        -- Time at a rate of 0 owes no particles; dividing by that rate below
        -- would leave the accumulator not a number for good.
        if rate == 0 then
            return 0
        end
        a = a + milliseconds
        local n = math.floor(a / 1000 * rate)
        a = a - math.floor(n * 1000 / rate)
        return n
    end
    return ParticlesPerSecond
end

-- True from the first call after the duration has run out.
function NewTimeout(seconds)
    local d = seconds
    return function(elapsed)
        if d < 0 then
            return true
        end
        d = d - elapsed
        return false
    end
end

function SetTexture(name)
    _SetTexture(name)
end

function RequireVelocity()
    if not pVelocity then
        pVelocity = Allocate(2)
    end
end

function SetUpGravity(accel)
    RequireVelocity()
    pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, accel)))
end

function Update()
end

-- Editing controls of the effect editor; at run time they give their defaults.
function GUI_Slider(default) return default end
function GUI_Texture(default) return default end
function GUI_Select(default) return default end
function GUI_PickTexture(default) return default end
function GUI_ColorPick(r, g, b, a) return r, g, b, a end
