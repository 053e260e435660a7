// Lightning: a bolt animation stretched and turned to join two points for a
// short time, drawn additively. The scene fires it from a committed chain
// towards the HUD's power reserve.
#pragma once

#include <memory>

#include "game/framework/actionsprite.h"

class TAnimatedSprite;

class Lightning : public ActionSprite
{
public:
    static const TClassId ClassId;
    // The bolt picture's height, which a strike stretches to its length.
    static constexpr float kBoltHeight = 392.0f;

    static std::shared_ptr<Lightning> Create(int layer);

    explicit Lightning(int layer);
    ~Lightning() override;

    const char* GetClassName() const override { return "Lightning"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || ActionSprite::IsKindOf(id); }
    void Draw(const TDrawSpec& parent, int depth) override;

    // Shows the bolt from (x1, y1) to (x2, y2) for the time in ms of game
    // time, or hides it when show is false.
    void Strike(bool show, int x1, int y1, int x2, int y2, int time);
    void Update();

    const std::shared_ptr<TAnimatedSprite>& GetBolt() const { return mBolt; }
    int GetTimeLeft() const { return mTimeLeft; }

private:
    void HideBolt();

    std::shared_ptr<TAnimatedSprite> mBolt;
    int mTimeLeft = 0;
};
