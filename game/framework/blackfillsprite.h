// TBlackFillSprite: an opaque black band. Its texture only gives it its size:
// the sprite draws one untextured black quad over its screen bounds. The
// circle wipe uses four of them to keep the screen outside the circle picture
// black.
#pragma once

#include "render/tsprite.h"

class TBlackFillSprite : public TSprite
{
public:
    static const TClassId ClassId;

    explicit TBlackFillSprite(int layer) : TSprite(layer) {}
    const char* GetClassName() const override { return "TBlackFillSprite"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }
    ~TBlackFillSprite() override = default;
    void Draw(const TDrawSpec& parent, int depth) override;
};
