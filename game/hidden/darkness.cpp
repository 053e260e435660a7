/*
 * Builds the cover from child sprites and keeps its visibility opposite to the game state's
 * "light_on": hidden goes with 1, shown with 0. Create fills the tiles before handing the sprite
 * out, and SetMask relies on that.
 */
#include "game/hidden/darkness.h"

#include "app/tgamestate.h"
#include "render/ttexture.h"

namespace
{
// Its address is the class id.
const char kDarknessClass = 0;

const char kMaskDark[] = "minigames/hidden/common/mask_dark";
const char kMaskLight[] = "minigames/hidden/common/mask_light";

void SetLightOn(int on)
{
    if (TGameState* state = TGameState::Get())
        state->SetState("light_on", on);
}
} // namespace

const TClassId Darkness::ClassId = &kDarknessClass;

std::shared_ptr<Darkness> Darkness::Create(int layer)
{
    std::shared_ptr<Darkness> darkness = std::make_shared<Darkness>(layer);
    darkness->BuildTiles();
    darkness->SetVisible(false);
    SetLightOn(1);
    return darkness;
}

Darkness::Darkness(int layer) : TSprite(layer) {}

void Darkness::BuildTiles()
{
    for (int k = 0; k < kTiles; ++k)
    {
        mTiles[k] = TSprite::Create(0, TTexture::Get(kMaskDark, 0));
        AddChild(mTiles[k]);
    }
    std::shared_ptr<TTexture> first = mTiles[0]->GetTexture();
    const float w = first ? static_cast<float>(first->GetWidth()) : 0.0f;
    const float h = first ? static_cast<float>(first->GetHeight()) : 0.0f;
    // Row by row, starting two tiles up and left: with a 100 x 80 mask, tile 0 goes to (-200,
    // -160) and tile 12 to (0, 0).
    for (int k = 0; k < kTiles; ++k)
        mTiles[k]->SetPosition(-2 * w + w * static_cast<float>(k % 5),
                               -2 * h + h * static_cast<float>(k / 5));
}

bool Darkness::ToggleLight()
{
    // Reads the visibility before the flip: a cover still showing is about to go, so the light
    // comes on.
    SetLightOn(mVisible ? 1 : 0);
    SetVisible(!mVisible);
    return mVisible;
}

void Darkness::SetMask(bool light)
{
    mTiles[kCentre]->SetTexture(TTexture::Get(light ? kMaskLight : kMaskDark, 0));
}
