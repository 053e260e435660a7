// SpeechBubble: the game's nine-slice text bubble. A frame of tile pictures
// with a drop shadow surrounds a block of text; the bubble is sized in whole
// tiles (at most 16 by 12) and types its text out one character per 16 ms of
// game time. It can also act as a button that grows by a tenth under the
// mouse, and it carries a hidden inner HudButton that takes events first
// while it is shown. Owners place it, forward mouse events and tick it.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "render/tanimatedsprite.h"

class HudButton;
class TTextSprite;

class SpeechBubble : public TAnimatedSprite
{
public:
    static const TClassId ClassId;

    static constexpr int kMaxColumns = 16;
    static constexpr int kMaxRows = 12;
    // Button states.
    enum
    {
        kActive = 0,
        kPressed = 1,
        kHovered = 2,
        kInert = 3
    };

    // A bubble of the layer, set up with the other arguments; an empty
    // picture name keeps the default picture.
    static std::shared_ptr<SpeechBubble> Create(int layer, int columns, int rows,
                                                const TString& middle = TString(),
                                                const TString& corner = TString(),
                                                const TString& side = TString(), bool centred = true);

    explicit SpeechBubble(int layer);
    ~SpeechBubble() override;

    const char* GetClassName() const override { return "SpeechBubble"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TAnimatedSprite::IsKindOf(id); }

    // Takes the non-empty picture names (the shadows keep theirs), builds the
    // frame and the text sprite, and leaves the bubble inert at scale 1.
    void Setup(int columns, int rows, const TString& middle, const TString& corner, const TString& side,
               bool centred);
    // Lays the tiles out for the size, capped at 16 columns and 12 rows.
    void Build(int columns, int rows);

    // The text to type. Neither the characters shown nor the text sprite
    // are reset, so a bubble is given its text once, right after Create.
    void SetText(const TString& text);
    void UpdateTyping();
    void CompleteText();
    bool IsTextComplete() const { return mShown >= mText.Length(); }
    void SetFont(const TString& name, int size, const TVec4& color);

    // Columns x 32 + 8.
    int GetWidth() const;
    int GetColumns() const { return mColumns; }
    int GetRows() const { return mRows; }
    // Every tile and shadow; the shadows only; the tiles and the text.
    void SetBubbleVisible(bool visible);
    void SetShadowVisible(bool visible);
    void Show(bool visible);

    // 1 pressed, 2 hovered (scale 1.1), 3 inert, anything else active.
    void SetButtonState(int state);
    int GetButtonState() const { return mButtonState; }
    void SetSounds(const TString& press, const TString& hover, const TString& release);

    // Points in the owner's coordinates; true when the bubble (or its inner
    // button) takes the event.
    bool OnMouseDown(const TVec2& point);
    bool OnMouseMove(const TVec2& point);
    bool OnMouseUp(const TVec2& point);

    // The frame in whole tiles that holds the text: at most `mostColumns`
    // wide; a text of one row gets the narrowest frame it still fits, never
    // under 2 columns.
    static void MeasureText(const TString& text, const TString& fontName, int fontSize, int tileSize,
                            int mostColumns, int* columns, int* rows);
    // The lines of the text in the dialog font, 32 x columns wide.
    static int CountLines(int columns, const TString& text, int fontSize, int alignment);
    // The lines of a mark-up text laid out in black in a box of that size.
    static int CountTextLines(const TString& text, int width, int height, int alignment, const char* fontName,
                              int fontSize);

    // Whether the point (in the owner's coordinates) hits the bubble under
    // its parent's draw state; a negative threshold tests the bounds only.
    bool HitsPoint(const TVec2& point, int threshold);

    const std::shared_ptr<TSprite>& GetContainer() const { return mContainer; }
    const std::shared_ptr<TTextSprite>& GetTextSprite() const { return mTextSprite; }
    const std::shared_ptr<HudButton>& GetInnerButton() const { return mInnerButton; }
    const TString& GetText() const { return mText; }

private:
    // A frame tile and its shadow.
    struct Tile
    {
        std::shared_ptr<TSprite> sprite;
        std::shared_ptr<TSprite> shadow;
    };

    void AddTile(Tile& tile, const std::shared_ptr<TTexture>& picture,
                 const std::shared_ptr<TTexture>& shadow, float x, float y, float angle, int flags);
    void SetScale(float scale);
    bool InnerButtonShown() const;
    void PlaySound(const TString& name) const;

    Tile mMiddle;
    Tile mTop[kMaxColumns];
    Tile mBottom[kMaxColumns];
    Tile mLeft[kMaxRows];
    Tile mRight[kMaxRows];
    Tile mCorners[4];
    std::shared_ptr<TSprite> mContainer;
    std::shared_ptr<TTextSprite> mTextSprite;
    std::shared_ptr<HudButton> mInnerButton;
    TString mMiddleName = "ui/common/bubbles/bubble_middle";
    TString mCornerName = "ui/common/bubbles/bubble_corner";
    TString mSideName = "ui/common/bubbles/bubble_side";
    TString mMiddleShadowName = "ui/common/bubbles/bubble_middle_shadow";
    TString mCornerShadowName = "ui/common/bubbles/bubble_corner_shadow";
    TString mSideShadowName = "ui/common/bubbles/bubble_side_shadow";
    TString mText;
    int mShown = 0;
    int mTyping = 0; // milliseconds not yet typed
    int mColumns = 0;
    int mRows = 0;
    int mButtonState = kInert;
    TString mPressSound = "audio/sound/click_generic.ogg";
    TString mHoverSound = "audio/sound/mouseover.ogg";
    TString mReleaseSound = "audio/sound/click_select1.ogg";
};
