// Darkness: the cover of a dark room, a 5 x 5 grid of mask tiles centred on
// the sprite's position, which the scene moves with the mouse so that only
// the centre tile, a lit patch, lets the room show through. A light switch
// toggles it; "light_on" in the game state follows.
#pragma once

#include <memory>

#include "render/tsprite.h"

class Darkness : public TSprite
{
public:
    static const TClassId ClassId;
    static constexpr int kTiles = 25;
    static constexpr int kCentre = 12;

    // Built hidden, with the light on.
    static std::shared_ptr<Darkness> Create(int layer);

    explicit Darkness(int layer);

    const char* GetClassName() const override { return "Darkness"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    // Flips the cover; true when the room is now dark.
    bool ToggleLight();
    // The centre tile shows the lit patch when true.
    void SetMask(bool light);
    void SetPosition(int x, int y) { SetPositionInt(x, y); }

    const std::shared_ptr<TSprite>& GetTile(int index) const { return mTiles[index]; }

private:
    void BuildTiles();

    std::shared_ptr<TSprite> mTiles[kTiles];
};
