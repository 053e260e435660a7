/*
 * Keeps a text sprite and a child copy of it in step, and can replace the live text with a texture
 * drawn once. The text setters forward to both sprites; font, size and text are also stored,
 * because baking lays the text out afresh from them. Baking empties only the sprite's own live
 * text, so the stored string remains for a later bake.
 */
#include "game/framework/extendedtext.h"

#include "base/log.h"
#include "render/ttexture.h"
#include "ui/ttextlayout.h"

namespace
{
// Its address is the class id.
const char kExtendedTextClass = 0;

const TVec4 kBlack(0, 0, 0, 1);
// The baked shadow's colour.
const TVec4 kShadow(0, 0, 0, 0.8f);
} // namespace

const TClassId ExtendedText::ClassId = &kExtendedTextClass;

std::shared_ptr<ExtendedText> ExtendedText::Create(unsigned width, unsigned height, int flags,
                                                   const TString& font, int size, const TVec4& color,
                                                   int layer)
{
    return std::make_shared<ExtendedText>(width, height, flags, font, size, color, layer);
}

ExtendedText::ExtendedText(unsigned width, unsigned height, int flags, const TString& font, int size,
                           const TVec4& color, int layer)
    : TTextSprite(width, height, layer)
{
    // The copy must exist before the setters below run, since each of them forwards to it without
    // a null check.
    mCopy = TTextSprite::Create(width, height, flags, font, size, color, layer);
    mCopy->SetPosition(1, -1);
    mCopy->SetVisible(false);
    SetAlignment(flags);
    SetColor(color);
    SetFont(font);
    SetFontSize(size);
    AddChild(mCopy);
}

void ExtendedText::SetColor(const TVec4& color)
{
    TTextSprite::SetColor(color);
    mCopy->SetColor(color);
}

void ExtendedText::SetAlignment(int flags)
{
    TTextSprite::SetAlignment(flags);
    mCopy->SetAlignment(flags);
}

void ExtendedText::SetFont(const TString& name)
{
    mFontName = name;
    TTextSprite::SetFont(name);
    mCopy->SetFont(name);
}

void ExtendedText::SetFontSize(int size)
{
    mFontSize = size;
    TTextSprite::SetFontSize(size);
    mCopy->SetFontSize(size);
}

void ExtendedText::SetText(const TString& text)
{
    mText = text;
    TTextSprite::SetText(text);
    mCopy->SetText(text);
}

void ExtendedText::SetSize(unsigned width, unsigned height)
{
    TTextSprite::SetSize(width, height);
    mCopy->SetSize(width, height);
}

void ExtendedText::SetShadow(bool on)
{
    mCopy->SetVisible(on);
    TTextSprite::SetColor(kBlack);
}

bool ExtendedText::HasShadow() const
{
    return mCopy->IsVisible();
}

void ExtendedText::BakeToTexture(bool keep)
{
    // With keep false the old drawable goes and the live text returns before the new texture is
    // requested, so a failed request still leaves the text on the sprite.
    if (!keep)
    {
        SetTexture(nullptr);
        SetText(mText);
    }
    const int width = static_cast<int>(mWidth);
    const int height = static_cast<int>(mHeight);
    std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(width, height, true);
    if (!texture)
    {
        // Without a target the layout would draw to the screen: keep the live text.
        WriteLog("ExtendedText::BakeToTexture: no %d x %d texture for \"%s\"", width, height, mText.CStr());
        return;
    }
    TTextLayout* layout =
        TTextLayout::Create(mText, width, height, mAlignment, mFontName.CStr(), mFontSize, kShadow);
    // The shadow replaces whatever the new texture holds; the text then
    // goes over it one pixel down and right.
    layout->SetOverwriteBlend();
    layout->DrawInRect(TRect(0, 0, width, height), 1.0f, 0, 1.0f, texture);
    layout->SetAccumulateBlend();
    layout->SetColor(TTextSprite::GetColor());
    layout->DrawInRect(TRect(1, 1, width, height), 1.0f, 0, 1.0f, texture);
    // The layout is a raw pointer owned here. The early return above comes before it is created,
    // so this is the one place that has to release it.
    TTextLayout::Delete(layout);
    SetTexture(texture);
    // The base setter leaves mText and the copy untouched; ExtendedText::SetText would wipe the
    // string that GetText returns and the next bake draws.
    TTextSprite::SetText(TString());
}
