/*
 * Keeps one animated child sprite that Strike places at the middle of two points, stretches to
 * their distance and turns to their direction. Update counts the strike's time down and hides the
 * bolt at the end, and Draw wraps the base drawing in additive blending. Create must be used to
 * make one, since the methods use mBolt without testing it.
 */
#include "game/hidden/lightning.h"

#include <cmath>

#include "game/framework/widgetsupport.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/trenderer.h"

namespace
{
// Its address is the class id.
const char kLightningClass = 0;

const char kBoltAnimation[] = "minigames/hidden/anim/lightning";
} // namespace

const TClassId Lightning::ClassId = &kLightningClass;

std::shared_ptr<Lightning> Lightning::Create(int layer)
{
    std::shared_ptr<Lightning> lightning = std::make_shared<Lightning>(layer);
    std::shared_ptr<TAnimatedSprite> bolt = TAnimatedSprite::Create(0);
    bolt->SetTexture(TAnimatedTexture::Get(kBoltAnimation));
    bolt->SetCurrentFrame(0);
    bolt->Play("DoAnim");
    // Pausing right after Play leaves the animation chosen but standing still, so Strike only has
    // to resume it.
    bolt->Pause(true, 0);
    bolt->SetVisible(false);
    bolt->SetPosition(400, 300);
    lightning->mBolt = bolt;
    lightning->AddChild(bolt);
    return lightning;
}

Lightning::Lightning(int layer) : ActionSprite(layer) {}

Lightning::~Lightning() = default;

void Lightning::HideBolt()
{
    mBolt->Pause(true, 0);
    mBolt->SetVisible(false);
}

void Lightning::Strike(bool show, int x1, int y1, int x2, int y2, int time)
{
    if (!show)
    {
        HideBolt();
        return;
    }
    mTimeLeft = time;
    const float vx = static_cast<float>(x2 - x1);
    const float vy = static_cast<float>(y2 - y1);
    const float length = std::sqrt(vx * vx + vy * vy);
    // Two equal points have no direction: the bolt then stands upright with
    // no length, which draws nothing.
    float angle = 0.0f;
    if (length > 0)
    {
        // Cosine of the angle from straight up, as screen y grows downwards. Rounding can push it
        // just past 1, where acos gives NaN, hence the clamp. acos alone cannot tell left from
        // right, so vx gives the sign: (0, 0) to (100, 0) turns by +pi/2, to (-100, 0) by -pi/2.
        float cosine = -vy / length;
        cosine = cosine > 1 ? 1 : (cosine < -1 ? -1 : cosine);
        angle = std::acos(cosine);
        if (vx < 0)
            angle = -angle;
    }
    TMat3& m = mBolt->GetSpec().mMatrix;
    // Clears the last strike's stretch and turn, which would otherwise add up. Scaling comes
    // before turning so that the stretch runs along the bolt: 196 pixels give a factor of 0.5.
    m.SetIdentity();
    mBolt->SetPosition(static_cast<float>(x1 + x2) / 2, static_cast<float>(y1 + y2) / 2);
    m.Scale(1.0f, length / kBoltHeight);
    m.Rotate(angle);
    mBolt->SetCurrentFrame(0);
    mBolt->Pause(false, 0);
    mBolt->SetVisible(true);
}

void Lightning::Update()
{
    ActionSprite::Update();
    if (mTimeLeft > 0)
    {
        mTimeLeft -= static_cast<int>(GameFrameTime());
        if (mTimeLeft <= 0)
        {
            mTimeLeft = 0;
            HideBolt();
        }
    }
    // The animation runs once per strike: at its last frame it stops and rewinds, while visibility
    // is left to the timer.
    if (mBolt->GetCurrentFrame() == mBolt->GetFrameCount() - 1)
    {
        mBolt->Pause(true, 0);
        mBolt->SetCurrentFrame(0);
    }
}

void Lightning::Draw(const TDrawSpec& parent, int depth)
{
    TRenderer* renderer = TRenderer::Peek();
    if (renderer)
        renderer->SetBlendMode(TRenderer::kBlendAdditive);
    ActionSprite::Draw(parent, depth);
    if (renderer)
        renderer->SetBlendMode(TRenderer::kBlendNormal);
}
