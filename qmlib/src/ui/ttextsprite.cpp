/*
 * Wraps a TTextLayout as a sprite in the sprite tree. The setters pass text, font, size and colour
 * on to the layout, while alignment and box size also move the anchor kept here. Drawing combines
 * the sprite's own spec with its parent's, turns the result into a scale, an angle and a top-left
 * origin, and hands these to the layout between the children below and above it.
 */
#include "ui/ttextsprite.h"

#include <cmath>

#include "render/ttexture.h"
#include "ui/ttextlayout.h"

namespace
{
// Its address is the class id.
const char kTextSpriteClass = 0;
} // namespace

const TClassId TTextSprite::ClassId = &kTextSpriteClass;

std::shared_ptr<TTextSprite> TTextSprite::Create(unsigned width, unsigned height, int flags,
                                                 const TString& fontName, int size, const TVec4& color,
                                                 int layer)
{
    auto sprite = std::make_shared<TTextSprite>(width, height, layer);
    sprite->SetColor(color);
    if (flags != 0)
        sprite->SetAlignment(flags);
    // An empty name keeps the built-in font that the constructor's null font name selected.
    if (fontName.Length() > 0)
        sprite->SetFont(fontName);
    sprite->SetFontSize(size);
    return sprite;
}

// The sprite owns the layout through a raw pointer, from here until the destructor hands it to
// TTextLayout::Delete.
TTextSprite::TTextSprite(unsigned width, unsigned height, int layer)
    : TSprite(layer), mWidth(width), mHeight(height),
      mLayout(TTextLayout::Create(TString(), int(width), int(height), 0, nullptr, 10, TVec4(0, 0, 0, 1)))
{
    mLayout->SetTextSpriteRendering(true);
}

TTextSprite::~TTextSprite()
{
    TTextLayout::Delete(mLayout);
}

void TTextSprite::SetText(const TString& text)
{
    mLayout->SetText(text);
}

void TTextSprite::SetFont(const TString& name)
{
    mLayout->SetFont(name);
}

void TTextSprite::SetFontSize(int size)
{
    mLayout->SetFontSize(size);
}

void TTextSprite::SetColor(const TVec4& color)
{
    mLayout->SetColor(color);
}

TString TTextSprite::GetText() const
{
    return mLayout->GetText();
}

TVec4 TTextSprite::GetColor() const
{
    return mLayout->GetColor();
}

void TTextSprite::SetAlignment(int flags)
{
    mAlignment = flags;
    mLayout->SetAlignment(flags);
    // Centre wins when both horizontal flags are set. A box 200 wide gives an anchor x of 100 when
    // centred, 200 when right-aligned and 0 otherwise.
    mAnchor.x = (flags & TTextLayout::kCenter)  ? float(mWidth) * 0.5f
                : (flags & TTextLayout::kRight) ? float(mWidth)
                                                : 0.0f;
    mAnchor.y = (flags & TTextLayout::kCenterVertical) ? float(mHeight) * 0.5f
                : (flags & TTextLayout::kBottom)       ? float(mHeight)
                                                       : 0.0f;
}

void TTextSprite::SetSize(unsigned width, unsigned height)
{
    mWidth = width;
    mHeight = height;
    mLayout->SetSize(int(width), int(height));
    // The anchor derives from the box size, so it must be worked out again even though the flags
    // are unchanged.
    SetAlignment(mAlignment);
}

void TTextSprite::Draw(const TDrawSpec& parent, int depth)
{
    if (!mVisible)
        return;
    const TDrawSpec spec = TDrawSpec::Combine(mSpec, parent);
    // A negative depth draws the whole subtree, as for every sprite.
    size_t next = 0;
    if (depth != 0)
    {
        // This relies on children sorted by layer: the loop stops at the first layer of 0 or more,
        // and the second loop resumes there.
        for (; next < mChildren.size() && mChildren[next]->GetLayer() < 0; ++next)
            mChildren[next]->Draw(spec, depth - 1);
    }
    if (mDrawable)
        mDrawable->Draw(spec);

    // The text turns about the sprite's position and scales with the sprite.
    const TVec3& axis = spec.mMatrix[0];
    // Scale and angle both come from the matrix's x axis: an axis of (0, 2) gives scale 2 and 90
    // degrees.
    const float scale = TVec2(axis.x, axis.y).Length();
    const float degrees = float(std::atan2(axis.y, axis.x) / 6.2831855 * 360.0);
    const TVec2 origin(spec.mMatrix[2].x - mAnchor.x, spec.mMatrix[2].y - mAnchor.y);
    mLayout->SetRotation(degrees, int(mAnchor.x), int(mAnchor.y));
    mLayout->Draw(origin, mHeight, scale, mPadding, spec.mAlpha);

    if (depth != 0)
    {
        for (; next < mChildren.size(); ++next)
            mChildren[next]->Draw(spec, depth - 1);
    }
}

bool TTextSprite::HitTest(int x, int y, const TDrawSpec& parent, int, int depth)
{
    TRect bounds;
    GetBounds(bounds, parent, depth);
    return bounds.Contains(x, y);
}
