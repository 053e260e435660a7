// Popup: the tutorial overlay's modal panel. A "tutbubble" speech bubble
// frames any pictures and texts its owner adds; two yes/no buttons wait
// hidden below it. It fades toward its shown flag in one frame.
#pragma once

#include <memory>

#include "base/tvec.h"
#include "render/tsprite.h"

class HudButton;
class SpeechBubble;
class TTextSprite;

class Popup : public TSprite
{
public:
    static const TClassId ClassId;

    static std::shared_ptr<Popup> Create(int width, int height, int layer);

    explicit Popup(int layer);
    ~Popup() override;

    const char* GetClassName() const override { return "Popup"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    // The frame of width x height pixels in whole tiles of the middle
    // picture, and the yes and no buttons side by side at its lower edge.
    void Build(int width, int height);
    // The offset is added to the child's position.
    void AddSprite(const std::shared_ptr<TSprite>& sprite, const TVec2& offset);
    void AddText(const std::shared_ptr<TTextSprite>& text, const TVec2& offset);

    // Showing from a visible state restarts the fade from 0, hiding from a
    // faded one from 1.
    void SetShown(bool shown);
    bool IsShown() const { return mShown; }
    // Fades toward the shown flag by the real frame time.
    void Update();

    // Points in screen space. 0 on the bubble, else the index of the last
    // button that took the event (0 yes, 1 no), else -1.
    int OnMouseDown(const TVec2& point);
    int OnMouseMove(const TVec2& point);
    int OnMouseUp(const TVec2& point);

    const std::shared_ptr<SpeechBubble>& GetBubble() const { return mBubble; }
    const std::shared_ptr<HudButton>& GetButton(int index) const { return mButtons[index]; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetTileSize() const { return mTileSize; }

private:
    int OfferToButtons(bool (HudButton::*handler)(const TVec2&), const TVec2& point, int threshold);

    std::shared_ptr<SpeechBubble> mBubble;
    bool mShown = true;
    std::shared_ptr<HudButton> mButtons[2];
    int mButtonWidth = 0;
    int mButtonHeight = 0;
    int mWidth = 0;
    int mHeight = 0;
    int mTileSize = 16;
};
