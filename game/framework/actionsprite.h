// ActionSprite: the game's moving sprite. It glides in a straight line to a
// target at a constant speed, or flies there along a gravity arc that lands
// exactly on the target, one step per frame of game time, so it stands still
// while the game frame is paused. Its owner calls Update once per frame and
// reads the moving flag to learn when the move has ended.
#pragma once

#include <memory>

#include "base/tvec.h"
#include "render/tsprite.h"

class ActionSprite : public TSprite
{
public:
    static const TClassId ClassId;

    static std::shared_ptr<ActionSprite> Create(int layer, const std::shared_ptr<TTexture>& texture);

    explicit ActionSprite(int layer);

    const char* GetClassName() const override { return "ActionSprite"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    // Ends any move where the sprite stands.
    void Stop();
    void PlaceAt(int x, int y);
    // Speed in pixels per second; a running move is replaced.
    void MoveTo(float x, float y, float speed);
    // An arc under gravity (pixels per second squared, positive pulls down)
    // whose horizontal speed is the share of `speed` along the straight line.
    // A target straight above or below has no flight time: the sprite then
    // moves there in a straight line as MoveTo does.
    void ThrowTo(float x, float y, float speed, float gravity);
    // One step of game frame time; the move ends on the target once at most
    // three steps remain.
    void Update();

    bool IsMoving() const { return mMoving; }
    TVec2 GetPosition() const;
    const TVec2& GetVelocity() const { return mVelocity; }
    const TVec2& GetTarget() const { return mTarget; }
    const TVec2& GetAcceleration() const { return mAcceleration; }

protected:
    TVec2 mVelocity;
    TVec2 mTarget;
    TVec2 mAcceleration;
    bool mMoving = false;
};
