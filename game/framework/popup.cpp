/*
 * Builds a framed panel with two hidden buttons, fades it through its sprite alpha and passes
 * mouse events to its parts. Create lays the panel out through Build, after which the owner adds
 * pictures and texts as children. SetShown sets only the fade's direction and starting alpha;
 * Update does the fading. The three mouse handlers share OfferToButtons.
 */
#include "game/framework/popup.h"

#include <algorithm>

#include "game/framework/hudbutton.h"
#include "game/framework/speechbubble.h"
#include "game/framework/widgetsupport.h"
#include "render/ttexture.h"
#include "ui/ttextsprite.h"

namespace
{

const char kPopupClass = 0;

const char kTutMiddle[] = "ui/common/bubbles/tutbubble_middle";

} // namespace

const TClassId Popup::ClassId = &kPopupClass;

std::shared_ptr<Popup> Popup::Create(int width, int height, int layer)
{
    std::shared_ptr<Popup> popup = std::make_shared<Popup>(layer);
    popup->Build(width, height);
    return popup;
}

Popup::Popup(int layer) : TSprite(layer)
{
    SetAlpha(0.0f);
}

Popup::~Popup() = default;

void Popup::Build(int width, int height)
{
    mWidth = width;
    mHeight = height;
    // Without the picture the tile keeps its size, so the frame is still
    // measured in whole tiles.
    if (std::shared_ptr<TTexture> middle = TTexture::Get(kTutMiddle))
        if (middle->GetWidth() > 0)
            mTileSize = middle->GetWidth();
    // A second Build replaces the bubble and buttons of the first; children added through
    // AddSprite stay.
    if (mBubble)
        RemoveChild(mBubble);
    // Integer division drops the rest: with 16-pixel tiles a width of 200 gives 12 tiles.
    mBubble =
        SpeechBubble::Create(0, width / mTileSize, height / mTileSize, kTutMiddle,
                             "ui/common/bubbles/tutbubble_corner", "ui/common/bubbles/tutbubble_side", false);
    AddChild(mBubble);

    std::shared_ptr<TTexture> up = TTexture::Get("ui/common/buttons/buttonup");
    std::shared_ptr<TTexture> down = TTexture::Get("ui/common/buttons/buttondown");
    std::shared_ptr<TTexture> over = TTexture::Get("ui/common/buttons/buttonrollover");
    const char* labels[2] = {"yes", "no"};
    for (int i = 0; i < 2; ++i)
    {
        if (mButtons[i])
            RemoveChild(mButtons[i]);
        mButtons[i] = HudButton::Create(0, 0);
        mButtons[i]->SetImages(up, down, over, nullptr);
        mButtons[i]->SetLabel(GameText(labels[i]), 16, 0, 0, 0, "fonts/gilsans.mvec", TVec4(0, 0, 0, 1));
        mButtons[i]->SetVisible(false);
        AddChild(mButtons[i]);
    }
    mButtonWidth = up ? up->GetWidth() : 0;
    mButtonHeight = up ? up->GetHeight() : 0;
    // Measured from the popup's own origin: a height of 200 and buttons of 80 x 30 give y 85 and x
    // -40 and 40.
    const float y = static_cast<float>(height / 2 - mButtonHeight / 2);
    mButtons[0]->SetPosition(static_cast<float>(-mButtonWidth / 2), y);
    mButtons[1]->SetPosition(static_cast<float>(mButtonWidth / 2), y);
}

void Popup::AddSprite(const std::shared_ptr<TSprite>& sprite, const TVec2& offset)
{
    // The offset is added to the position the sprite has now, so adding the same sprite twice
    // shifts it twice.
    const TVec3& at = sprite->GetSpec().mMatrix[2];
    sprite->SetPosition(at.x + offset.x, at.y + offset.y);
    AddChild(sprite);
}

void Popup::AddText(const std::shared_ptr<TTextSprite>& text, const TVec2& offset)
{
    AddSprite(text, offset);
}

void Popup::SetShown(bool shown)
{
    mShown = shown;
    if (shown && mSpec.mAlpha > 0.0f)
        SetAlpha(0.0f);
    else if (!shown && mSpec.mAlpha < 1.0f)
        SetAlpha(1.0f);
}

void Popup::Update()
{
    const float step = static_cast<float>(RealFrameTime());
    // The frame time is used unscaled: a value of 16 takes alpha from 0 straight to 1 through the
    // clamp.
    SetAlpha(std::clamp(mSpec.mAlpha + (mShown ? step : -step), 0.0f, 1.0f));
}

int Popup::OfferToButtons(bool (HudButton::*handler)(const TVec2&), const TVec2& point, int threshold)
{
    int taken = -1;
    // No early exit: both buttons get the event even when the first takes it or the point lies on
    // the bubble.
    for (int i = 0; i < 2; ++i)
        if (mButtons[i] && ((*mButtons[i]).*handler)(point))
            taken = i;
    // A bubble hit overrides the buttons' answer, and its 0 is the same number as yes.
    if (mBubble && mBubble->HitsPoint(point, threshold))
        return 0;
    return taken;
}

int Popup::OnMouseDown(const TVec2& point)
{
    return OfferToButtons(&HudButton::OnMouseDown, point, 50);
}

int Popup::OnMouseMove(const TVec2& point)
{
    return OfferToButtons(&HudButton::OnMouseMove, point, -1);
}

int Popup::OnMouseUp(const TVec2& point)
{
    return OfferToButtons(&HudButton::OnMouseUp, point, 50);
}
