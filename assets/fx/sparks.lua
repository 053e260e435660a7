-- Sparks: bright points that fly out from the emitter in every direction and
-- fade out over a second.
pVelocity = Allocate(2)
pLife = Allocate(1)
SetNumParticles(200)
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

-- In a scene the emitter is dLocus; on its own the effect sits mid-screen.
local origin = dLocus or Vec2(400, 300)

pPosition:Init(origin)
pVelocity:Init(f2dRadius(fRange(40, 160)))
pColor:Init(Color(1, 0.9, 0.5, 1))
pScale:Init(fRange(0.5, 1.5))
pLife:Init(0)

pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife + fTimeScale(1))
pColor:Anim(fAlpha(pColor, fFade(pLife, 1, 1, 0)))
Anim(fExpire(fLess(1, pLife)))

local perSecond = NewParticleGenerator()

function Update(seconds)
    CreateParticles(perSecond(80, seconds * 1000))
end
