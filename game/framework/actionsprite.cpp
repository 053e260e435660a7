/*
 * Moves a sprite towards a target by adding velocity to its position once per Update. MoveTo and
 * ThrowTo first call Stop, which clears the speed and gravity of an earlier move, then set the new
 * motion. The position has no field of its own: it is read from the sprite's matrix.
 */
#include "game/framework/actionsprite.h"

#include "game/framework/widgetsupport.h"

namespace
{
// Its address is the class id.
const char kActionSpriteClass = 0;
} // namespace

const TClassId ActionSprite::ClassId = &kActionSpriteClass;

std::shared_ptr<ActionSprite> ActionSprite::Create(int layer, const std::shared_ptr<TTexture>& texture)
{
    std::shared_ptr<ActionSprite> sprite = std::make_shared<ActionSprite>(layer);
    sprite->SetTexture(texture);
    return sprite;
}

ActionSprite::ActionSprite(int layer) : TSprite(layer)
{
    Stop();
}

TVec2 ActionSprite::GetPosition() const
{
    return TVec2(mSpec.mMatrix[2].x, mSpec.mMatrix[2].y);
}

void ActionSprite::Stop()
{
    mVelocity = TVec2(0, 0);
    mTarget = GetPosition();
    mAcceleration = TVec2(0, 0);
    mMoving = false;
}

void ActionSprite::PlaceAt(int x, int y)
{
    Stop();
    SetPositionInt(x, y);
}

void ActionSprite::MoveTo(float x, float y, float speed)
{
    Stop();
    TVec2 direction = TVec2(x, y) - GetPosition();
    direction.Normalize();
    mTarget = TVec2(x, y);
    mVelocity = direction * speed;
    mMoving = true;
}

void ActionSprite::ThrowTo(float x, float y, float speed, float gravity)
{
    Stop();
    const TVec2 d = TVec2(x, y) - GetPosition();
    const float length = d.Length();
    const float vx = length != 0 ? speed * d.x / length : 0.0f;
    if (vx == 0)
    {
        // Without horizontal speed the flight time d.x / vx is undefined.
        MoveTo(x, y, speed);
        return;
    }
    mTarget = TVec2(x, y);
    mMoving = true;
    mVelocity.x = vx;
    mAcceleration = TVec2(0, gravity);
    const float t = d.x / vx;
    // Solves d.y = vy * t + gravity * t * t / 2 for vy. For d = (100, 0), speed 100 and gravity
    // 200, t is 1 and vy is -100: up first, then back down to the target's height.
    mVelocity.y = (d.y - 0.5f * gravity * t * t) / t;
}

void ActionSprite::Update()
{
    if (!mMoving)
        return;
    const float dt = static_cast<float>(GameFrameTime() / 1000.0);
    mVelocity += mAcceleration * dt;
    const TVec2 remaining = mTarget - GetPosition();
    const TVec2 step = mVelocity * dt;
    // Squared form of "three steps reach the target": with a step of 5 pixels, 15 remaining ends
    // the move and 16 does not.
    if (9.0f * step.LengthSquared() >= remaining.LengthSquared())
    {
        // Copied first because Stop overwrites mTarget with the current position.
        const TVec2 target = mTarget;
        Stop();
        SetPosition(target.x, target.y);
        return;
    }
    const TVec2 position = GetPosition() + step;
    SetPosition(position.x, position.y);
}
