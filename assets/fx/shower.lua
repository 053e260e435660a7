-- A falling shower: drops appear along a line above the emitter, fall under
-- gravity and vanish 400 pixels below it. It stops spawning after ten seconds
-- and reports itself done once the last drop is gone.
pLife = Allocate(1)
SetUpGravity(300)
SetNumParticles(300)
SetTexture("drop.png")
SetBlendMode(kBlendNormal)

local origin = dLocus or Vec2(400, 100)

pPosition:Init(origin + Vec2(fRange(-200, 200), fRange(-10, 10)))
pVelocity:Init(Vec2(0, fRange(40, 80)))
pColor:Init(Color(0.8, 0.9, 1, 0.9))
pLife:Init(0)

pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife + fTimeScale(1))
Anim(fExpire(fLess(origin[2] + 400, pPosition[2])))

local perSecond = NewParticleGenerator()
local stop = NewTimeout(10)

function Update(seconds)
    if not stop(seconds) then
        CreateParticles(perSecond(60, seconds * 1000))
    elseif GetParticleCount() == 0 then
        Done()
    end
end
