#include "game/framework/particlemanager.h"

#include <new>

namespace
{

ParticleManager* gParticleManager = nullptr;

} // namespace

bool EmitterPosition::Evaluate(TParticleInstance&, TParticleEvalContext& context)
{
    const float xy[2] = {mPosition.x, mPosition.y};
    return context.Push(xy, 2);
}

ParticleEffect::ParticleEffect()
{
    if (ParticleManager* manager = ParticleManager::Get())
        manager->Add(this);
}

bool ParticleEffect::Load(const TString& script)
{
    mSystem.AddFunction("dLocus", &mEmitter);
    return mSystem.Load(script);
}

void ParticleEffect::Draw()
{
    mSystem.Draw(TVec3(0, 0, 0));
}

void ParticleEffect::Update(int milliseconds)
{
    mSystem.Update(milliseconds);
}

ParticleManager* ParticleManager::Create()
{
    gParticleManager = new (std::nothrow) ParticleManager();
    return gParticleManager;
}

ParticleManager* ParticleManager::Get()
{
    return gParticleManager;
}

ParticleManager::~ParticleManager()
{
    Shutdown();
    // Effects made after the manager is gone must not find it.
    if (gParticleManager == this)
        gParticleManager = nullptr;
}

void ParticleManager::Init()
{
    mClock.Start();
    mLastUpdate = mClock.GetTime();
}

void ParticleManager::Shutdown()
{
    std::vector<ParticleEffect*> effects;
    effects.swap(mEffects);
    for (ParticleEffect* effect : effects)
        delete effect;
    // A scene left while it held its effects paused (a story popup open)
    // must not hand the pause on: the next level's effects start afresh,
    // from now.
    mPaused = false;
    mLastUpdate = mClock.GetTime();
}

void ParticleManager::Update()
{
    if (mPaused)
        return;
    uint32_t now = mClock.GetTime();
    int elapsed = int(int32_t(now - mLastUpdate));
    // By index: an effect's script may start another effect.
    for (size_t i = 0; i < mEffects.size(); ++i)
        mEffects[i]->Update(elapsed);
    for (size_t i = 0; i < mEffects.size();)
    {
        if (mEffects[i]->IsDone())
        {
            ParticleEffect* done = mEffects[i];
            mEffects.erase(mEffects.begin() + std::ptrdiff_t(i));
            delete done;
        }
        else
        {
            ++i;
        }
    }
    mLastUpdate = now;
}

void ParticleManager::DrawAll()
{
    if (mPaused)
        return;
    for (ParticleEffect* effect : mEffects)
        effect->Draw();
}

void ParticleManager::Pause()
{
    mPaused = true;
    for (ParticleEffect* effect : mEffects)
        effect->mSystem.Done();
}

void ParticleManager::Resume()
{
    mPaused = false;
    for (ParticleEffect* effect : mEffects)
        effect->mSystem.ClearDone();
}

void ParticleManager::Add(ParticleEffect* effect)
{
    mEffects.push_back(effect);
}
