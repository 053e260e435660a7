// HudPopup: a panel of two animations (the panel and an overlay above it)
// with up to four HudButtons. Outside English a caption strip across the top
// of the panel translates the text painted on it.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "render/tsprite.h"

class HudButton;
class TAnimatedSprite;
class TTextSprite;

class HudPopup : public TSprite
{
public:
    static const TClassId ClassId;
    static constexpr int kMaxButtons = 4;

    // Each picture name is loaded as an animation, else as a plain picture.
    // The caption is the text itself, not a label.
    static std::shared_ptr<HudPopup> Create(const TString& panel, const TString& overlay,
                                            const TString& caption);

    explicit HudPopup(int layer);
    ~HudPopup() override;

    const char* GetClassName() const override { return "HudPopup"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }
    // The panel's hit, else any button's.
    bool HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth) override;

    // The button's index, or -1 with four buttons already.
    int AddButton(int x, int y, const TString& normal, const TString& pressed, const TString& hover,
                  const TString& disabled);
    // Moves the panel and the overlay.
    void SetPosition(float x, float y);
    void SetOverlayVisible(bool visible);

    // Points in screen space. Down and move go to every button and answer
    // false; up answers the index of the first button that takes it, or -1.
    bool OnMouseDown(const TVec2& point);
    bool OnMouseMove(const TVec2& point);
    int OnMouseUp(const TVec2& point);
    // Releases the panel, the overlay and every button.
    void Clear();

    const std::shared_ptr<TAnimatedSprite>& GetPanel() const { return mPanel; }
    const std::shared_ptr<TAnimatedSprite>& GetOverlay() const { return mOverlay; }
    int GetButtonCount() const { return mButtonCount; }
    const std::shared_ptr<HudButton>& GetButton(int index) const { return mButtons[index]; }
    const std::shared_ptr<TSprite>& GetCaptionBackground() const { return mCaptionBackground; }
    const std::shared_ptr<TTextSprite>& GetCaptionText() const { return mCaptionText; }

private:
    std::shared_ptr<TAnimatedSprite> MakePanel(const TString& name);
    void BuildCaption(int width, const TString& text);

    std::shared_ptr<TAnimatedSprite> mPanel;
    std::shared_ptr<TAnimatedSprite> mOverlay;
    std::shared_ptr<HudButton> mButtons[kMaxButtons];
    int mButtonCount = 0;
    std::shared_ptr<TSprite> mCaptionBackground;
    std::shared_ptr<TTextSprite> mCaptionText;
};
