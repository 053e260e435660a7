// TTextSprite: a mark-up text as a sprite, so that widgets place, scale,
// turn, fade and layer text like any other sprite. The anchor (from the
// alignment) is the point of the box that sits at the sprite's position; the
// text is laid out again on every draw, as position and rotation may change.
#pragma once

#include <memory>

#include "render/tsprite.h"

class TTextLayout;

class TTextSprite : public TSprite
{
public:
    static const TClassId ClassId;

    static std::shared_ptr<TTextSprite> Create(unsigned width, unsigned height, int flags,
                                               const TString& fontName, int size, const TVec4& color,
                                               int layer);

    TTextSprite(unsigned width, unsigned height, int layer);
    ~TTextSprite() override;

    const char* GetClassName() const override { return "TTextSprite"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }
    void Draw(const TDrawSpec& parent, int depth) override;
    // Bounds are the drawable's and the children's (TSprite's): the text
    // itself adds nothing. A hit is a point inside them; pixels are not tested.
    bool HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth) override;

    void SetText(const TString& text);
    void SetFont(const TString& name);
    void SetFontSize(int size);
    void SetColor(const TVec4& color);
    void SetAlignment(int flags);
    void SetSize(unsigned width, unsigned height);

    TString GetText() const;
    TVec4 GetColor() const;
    unsigned GetWidth() const { return mWidth; }
    unsigned GetHeight() const { return mHeight; }
    int GetAlignment() const { return mAlignment; }
    const TVec2& GetAnchor() const { return mAnchor; }
    TTextLayout* GetLayout() const { return mLayout; }

protected:
    unsigned mWidth;
    unsigned mHeight;
    int mAlignment = 0;
    int mPadding = 0; // pixels between lines
    TVec2 mAnchor;
    TTextLayout* mLayout;
};
