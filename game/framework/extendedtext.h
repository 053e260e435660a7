// ExtendedText: a text sprite that carries a second copy of its text one
// pixel right and up, so that with the copy shown the text reads in its
// colour over a black shadow; it remembers its font, size and text, and can
// bake the text with a soft dark shadow into a texture for texts that no
// longer change. The object list's entries and captions are made from it.
#pragma once

#include <memory>

#include "ui/ttextsprite.h"

class ExtendedText : public TTextSprite
{
public:
    static const TClassId ClassId;

    static std::shared_ptr<ExtendedText> Create(unsigned width, unsigned height, int flags,
                                                const TString& font, int size, const TVec4& color, int layer);

    ExtendedText(unsigned width, unsigned height, int flags, const TString& font, int size,
                 const TVec4& color, int layer);

    const char* GetClassName() const override { return "ExtendedText"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TTextSprite::IsKindOf(id); }

    // These apply to both copies.
    void SetColor(const TVec4& color);
    void SetAlignment(int flags);
    void SetFont(const TString& name);
    void SetFontSize(int size);
    void SetText(const TString& text);
    void SetSize(unsigned width, unsigned height);

    // Shows or hides the offset copy; either way the sprite's own text turns
    // black, the shadow under a shown copy.
    void SetShadow(bool on);
    bool HasShadow() const;
    TString GetFont() const { return mFontName; }
    TString GetText() const { return mText; }
    // Draws the text in its colour over a black shadow of 80 % one pixel up
    // and left into a new texture of the sprite's size, shown instead of the
    // live text. Unless kept, the drawable is cleared and the text set again
    // first.
    void BakeToTexture(bool keep);

    std::shared_ptr<TTextSprite> GetCopy() const { return mCopy; }

private:
    std::shared_ptr<TTextSprite> mCopy;
    int mFontSize = 0;
    TString mFontName;
    TString mText;
};
