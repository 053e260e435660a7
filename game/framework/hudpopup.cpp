/*
 * Builds a popup as a small sprite tree and reports which of its buttons was clicked. The panel,
 * the overlay and the buttons are children of the popup, while the caption strip hangs from the
 * panel and moves with it. Create loads the panel first because the caption is sized and placed
 * from the panel's picture. Mouse points go to the buttons in index order, and that index is what
 * AddButton and OnMouseUp answer.
 */
#include "game/framework/hudpopup.h"

#include <algorithm>

#include "app/tplatform.h"
#include "data/stringtable.h"
#include "game/framework/hudbutton.h"
#include "game/framework/speechbubble.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/ttexture.h"
#include "ui/ttextlayout.h"
#include "ui/ttextsprite.h"

namespace
{

// Only the address is used, as the class id that IsKindOf compares.
const char kHudPopupClass = 0;

const char kCaptionFont[] = "fonts/dialogfont.mvec";
constexpr int kCaptionSize = 14;

} // namespace

const TClassId HudPopup::ClassId = &kHudPopupClass;

std::shared_ptr<HudPopup> HudPopup::Create(const TString& panel, const TString& overlay,
                                           const TString& caption)
{
    std::shared_ptr<HudPopup> popup = std::make_shared<HudPopup>(0);
    popup->mPanel = popup->MakePanel(panel);
    popup->mOverlay = popup->MakePanel(overlay);
    std::shared_ptr<TTexture> picture = popup->mPanel->GetTexture();
    // A panel without a picture counts as 0 wide, which BuildCaption has to cope with.
    popup->BuildCaption(picture ? picture->GetWidth() : 0, caption);
    return popup;
}

HudPopup::HudPopup(int layer) : TSprite(layer) {}

HudPopup::~HudPopup() = default;

std::shared_ptr<TAnimatedSprite> HudPopup::MakePanel(const TString& name)
{
    std::shared_ptr<TTexture> picture = TAnimatedTexture::Get(name);
    if (!picture)
        picture = TTexture::Get(name);
    // The sprite is made even when neither lookup found a picture, so Create can read the panel's
    // texture without a null check.
    std::shared_ptr<TAnimatedSprite> sprite = TAnimatedSprite::Create(0);
    sprite->SetTexture(picture);
    sprite->Play("DoAnim");
    AddChild(sprite);
    return sprite;
}

void HudPopup::BuildCaption(int width, const TString& text)
{
    // With no locale setting the fallback "xx" differs from "en", so the caption is still built.
    if (TPlatform::GetSetting("locale", "xx") == TString("en") || text.Length() == 0 ||
        text == TString(TStringTable::kMissingText))
        return;
    const int boxWidth = width - 8;
    // At least two lines are reserved, so a one-line caption still gets a strip of the two-line
    // height.
    const int lines =
        std::max(2, SpeechBubble::CountTextLines(text, boxWidth, boxWidth,
                                                 TTextLayout::kCenter | TTextLayout::kCenterVertical,
                                                 kCaptionFont, kCaptionSize));
    // Two lines give 2 * 14 + 8 = 36.
    const int strip = lines * kCaptionSize + 8;
    std::shared_ptr<TTexture> picture = mPanel->GetTexture();
    const int panelHeight = picture ? picture->GetHeight() : 0;
    // For a panel 300 high and a strip of 36 this is -(150 - 18) = -132, so a strip centred there
    // has its top edge at -150, level with the panel's.
    const float y = -static_cast<float>(panelHeight / 2 - strip / 2);

    mCaptionBackground = TSprite::Create(0, TTexture::Get("ui/common/bg/fade"));
    // The scale treats the fade picture as 800 by 600: a width of 200 gives 0.25 and a strip of 36
    // gives 0.06.
    mCaptionBackground->GetSpec().mMatrix.Scale(static_cast<float>(width) / 800.0f,
                                                static_cast<float>(strip) / 600.0f);
    mCaptionBackground->SetPosition(0.0f, y);
    mCaptionBackground->SetAlpha(0.75f);
    mPanel->AddChild(mCaptionBackground);

    // A panel width below 8 makes boxWidth negative, which would turn into a huge unsigned width
    // without the clamp.
    mCaptionText = TTextSprite::Create(static_cast<unsigned>(std::max(0, boxWidth)),
                                       static_cast<unsigned>(lines * kCaptionSize),
                                       TTextLayout::kCenter | TTextLayout::kCenterVertical, kCaptionFont,
                                       kCaptionSize, TVec4(1, 1, 1, 1), 0);
    mCaptionText->SetPosition(0.0f, y);
    mCaptionText->SetText(text);
    mPanel->AddChild(mCaptionText);
}

bool HudPopup::HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth)
{
    // Panel and buttons are placed relative to the popup, so its own draw state is combined with
    // the parent's first.
    const TDrawSpec spec = TDrawSpec::Combine(mSpec, parent);
    if (mPanel && mPanel->HitTest(x, y, spec, threshold, depth))
        return true;
    for (int i = 0; i < mButtonCount; ++i)
        if (mButtons[i]->HitTest(x, y, spec, threshold, depth))
            return true;
    return false;
}

int HudPopup::AddButton(int x, int y, const TString& normal, const TString& pressed, const TString& hover,
                        const TString& disabled)
{
    if (mButtonCount >= kMaxButtons)
        return -1;
    // Sticky is 0, so a button returns to normal on release and can be clicked again.
    std::shared_ptr<HudButton> button = HudButton::Create(1, 0);
    button->SetImages(TTexture::Get(normal), TTexture::Get(pressed), TTexture::Get(hover),
                      TTexture::Get(disabled));
    button->SetPositionInt(x, y);
    AddChild(button);
    mButtons[mButtonCount] = button;
    // Answers the slot just filled, then raises the count.
    return mButtonCount++;
}

void HudPopup::SetPosition(float x, float y)
{
    // Buttons keep the places given to AddButton. After Clear both pointers are null and are
    // skipped.
    for (TSprite* sprite : {mPanel.get(), mOverlay.get()})
        if (sprite)
            sprite->SetPosition(x, y);
}

void HudPopup::SetOverlayVisible(bool visible)
{
    if (mOverlay)
        mOverlay->SetVisible(visible);
}

bool HudPopup::OnMouseDown(const TVec2& point)
{
    for (int i = 0; i < mButtonCount; ++i)
        mButtons[i]->OnMouseDown(point);
    return false;
}

bool HudPopup::OnMouseMove(const TVec2& point)
{
    // Each button needs the move, so that one the pointer has just left can drop its hover state.
    for (int i = 0; i < mButtonCount; ++i)
        mButtons[i]->OnMouseMove(point);
    return false;
}

int HudPopup::OnMouseUp(const TVec2& point)
{
    // Every button sees the release, so none stays pressed.
    int taken = -1;
    // OnMouseUp must stand before the taken test, because && would otherwise skip the buttons
    // after the first click.
    for (int i = 0; i < mButtonCount; ++i)
        if (mButtons[i]->OnMouseUp(point) && taken < 0)
            taken = i;
    return taken;
}

void HudPopup::Clear()
{
    for (std::shared_ptr<TAnimatedSprite>* sprite : {&mPanel, &mOverlay})
    {
        if (*sprite)
            RemoveChild(*sprite);
        sprite->reset();
    }
    // Walks all four slots, so unused ones are null and need the check.
    for (std::shared_ptr<HudButton>& button : mButtons)
    {
        if (button)
            RemoveChild(button);
        button.reset();
    }
    // The mouse and hit loops use every slot below the count without a null check, so it must fall
    // to zero with the buttons gone.
    mButtonCount = 0;
}
