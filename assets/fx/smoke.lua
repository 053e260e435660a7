-- Smoke: grey puffs that rise slowly, drift, grow and thin out over three
-- seconds.
pVelocity = Allocate(2)
pLife = Allocate(1)
SetNumParticles(60)
SetTexture("smoke.png")
SetBlendMode(kBlendNormal)

local origin = dLocus or Vec2(400, 300)

pPosition:Init(origin + Vec2(fRange(-6, 6), 0))
pVelocity:Init(Vec2(fRange(-8, 8), fRange(-40, -25)))
pColor:Init(Color(0.8, 0.8, 0.8, 0.7))
pScale:Init(0.6)
pUp:Init(f2dRotation(fRange(0, 6.283)))
pLife:Init(0)

pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife + fTimeScale(1))
pScale:Anim(fFade(pLife, 0.6, 3, 2))
pColor:Anim(fAlpha(pColor, fFade(pLife, 0.7, 3, 0)))
Anim(fExpire(fLess(3, pLife)))

local perSecond = NewParticleGenerator()

function Update(seconds)
    CreateParticles(perSecond(15, seconds * 1000))
end
