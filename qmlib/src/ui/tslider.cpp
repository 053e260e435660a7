/*
 * Shows a value from 0 to 1 as a thumb image on a rail built from up to three textures. Style
 * setup, value changes and texture changes feed the same layout steps: one derives the thickness
 * across the rail, the other places the thumb along it. Pressing the thumb starts a drag, mouse
 * moves then set the value, and the release ends it. The parent learns of changes, page requests
 * and the end of a drag through messages carrying the slider's name.
 */
#include "ui/tslider.h"

#include "render/trenderer.h"
#include "render/ttexture.h"
#include "ui/timage.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const TClassId TSlider::ClassId = reinterpret_cast<TClassId>(&TSlider::Create);

TWindow* TSlider::Create()
{
    return new TSlider;
}

// The thumb exists from construction, so the other methods use it without a null check, but it
// only becomes a child in AdoptThumb.
TSlider::TSlider()
    : mDragState(0), mInitialised(false), mThumb(new TImage(true)), mValue(0.0f), mScale(1.0f), mAlpha(1.0f),
      mCrossOffset(0), mThickness(0), mHorizontal(false)
{
}

TSlider::~TSlider()
{
    // The manager must not keep a pointer to a slider that is gone.
    if (TWindowManager* manager = TWindowManager::Get())
        manager->RemoveMouseOver(this);
    // A thumb that never became a child is the slider's to delete.
    if (mThumb && !mThumb->GetParent())
        delete mThumb;
    mThumb = nullptr;
}

void TSlider::AdoptThumb()
{
    // Both Init and SetThumbImages end up here; the parent check keeps the thumb from being added
    // twice.
    if (mThumb && !mThumb->GetParent())
        AddChild(mThumb, true);
}

void TSlider::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    // A repeated Init still reaches the base class, but the slider's own keys are read only the
    // first time.
    if (mInitialised)
        return;
    mInitialised = true;
    int w = style.GetInt("w", 0);
    int h = style.GetInt("h", 0);
    // A style that names the direction decides it (a key it lacks reads as
    // each default in turn); otherwise the longer side does.
    bool asFalse = style.GetBool("hslider", false);
    // With the key missing the two reads give false and true, which differ, so the size decides:
    // 200 by 20 is horizontal, while a square is vertical. With the key set both reads agree.
    bool given = asFalse == style.GetBool("hslider", true);
    mHorizontal = given ? asFalse : h < w;
    TString railTop = style.GetString("railtop", TString());
    TString railMid = style.GetString("railmid", TString());
    TString railBot = style.GetString("railbot", TString());
    TString thumb = style.GetString("sliderimage", TString());
    TString thumbRoll = style.GetString("sliderrollimage", TString());
    TString name = style.GetString("name", TString());
    float scale = static_cast<float>(style.GetNumber("scale", 1.0));
    mCrossOffset = style.GetInt("yoffset", 0);
    float value = static_cast<float>(style.GetNumber("value", 0.0));

    // Silent, so the parent gets no change message during setup.
    SetValue(value, true);
    std::shared_ptr<TTexture> picture = thumb.Length() > 0 ? TTexture::Get(thumb, 0) : nullptr;
    std::shared_ptr<TTexture> rollover = thumbRoll.Length() > 0 ? TTexture::Get(thumbRoll, 0) : nullptr;
    SetName(name);
    // Has to be set before the rails and thumb images, which are both measured with it.
    mScale = scale;
    SetRails(railTop.Length() > 0 ? TTexture::Get(railTop, 0) : nullptr,
             railMid.Length() > 0 ? TTexture::Get(railMid, 0) : nullptr,
             railBot.Length() > 0 ? TTexture::Get(railBot, 0) : nullptr);
    SetThumbImages(picture, rollover);
    // The earlier placement in SetValue ran before the images and thickness were known, so it is
    // repeated with the final sizes.
    PlaceThumb();
    AdoptThumb();
}

void TSlider::SetValue(float value, bool silent)
{
    // Out-of-range input is clamped, so -0.2 becomes 0 and 1.3 becomes 1. A non-silent call sends
    // its message even when the value stays the same.
    mValue = std::clamp(value, 0.0f, 1.0f);
    PlaceThumb();
    if (!silent)
        Send(kSliderValChanged);
}

void TSlider::SetRails(const std::shared_ptr<TTexture>& top, const std::shared_ptr<TTexture>& middle,
                       const std::shared_ptr<TTexture>& bottom)
{
    mRailTop = top;
    mRailMiddle = middle;
    mRailBottom = bottom;
    UpdateThickness();
}

void TSlider::SetThumbImages(const std::shared_ptr<TTexture>& picture,
                             const std::shared_ptr<TTexture>& rollover)
{
    mThumbPicture = picture;
    mThumbRollover = rollover;
    mThumb->SetTexture(picture, mScale);
    AdoptThumb();
    UpdateThickness();
}

// Takes the larger of the widest scaled rail piece and the thumb's side plus its offset. At scale
// 0.5 a rail 30 wide counts 15; a thumb side of 20 with offset -4 counts 24, so the result is 24.
// Rail widths count in both directions because the textures are drawn upright. The length along
// the rail is kept.
void TSlider::UpdateThickness()
{
    int thickness = 0;
    for (const auto* rail : {&mRailTop, &mRailMiddle, &mRailBottom})
    {
        if (*rail)
            thickness =
                std::max(thickness, static_cast<int>(mScale * static_cast<float>((*rail)->GetWidth())));
    }
    int thumbSide = mHorizontal ? mThumb->GetHeight() : mThumb->GetWidth();
    thickness = std::max(thickness, std::abs(mCrossOffset) + thumbSide);
    mThickness = thickness;
    if (mHorizontal)
        SetSize(GetWidth(), thickness);
    else
        SetSize(thickness, GetHeight());
}

void TSlider::PlaceThumb()
{
    // The travel is the length less the thumb, so value 1 puts the thumb flush with the far end. A
    // width of 200 and a thumb of 20 at value 0.5 give x = 90.
    if (mHorizontal)
        mThumb->MoveTo(static_cast<int>(mValue * static_cast<float>(GetWidth() - mThumb->GetWidth())),
                       mCrossOffset);
    else
        mThumb->MoveTo(mCrossOffset,
                       static_cast<int>(mValue * static_cast<float>(GetHeight() - mThumb->GetHeight())));
}

void TSlider::ShowThumb(bool rollover)
{
    // Without a rollover picture the normal one stays. The comparison below avoids setting the
    // same texture again on every mouse move.
    const std::shared_ptr<TTexture>& wanted = rollover && mThumbRollover ? mThumbRollover : mThumbPicture;
    if (mThumb->GetTexture() != wanted)
        mThumb->SetTexture(wanted, mScale);
}

bool TSlider::IsOnThumb(const TWindowPoint& p) const
{
    return mThumb->GetRect().Contains(p.x, p.y);
}

void TSlider::Send(int type)
{
    if (TWindow* parent = GetParent())
        parent->DispatchMessage(new TMessage(type, GetName()));
}

// ---------------------------------------------------------------------------
// Mouse

bool TSlider::OnMouseDown(const TWindowPoint& p)
{
    if (IsOnThumb(p))
    {
        mDragState = 1;
        if (TWindowManager* manager = TWindowManager::Get())
            manager->AddMouseOver(this);
        return true;
    }
    // A press beside the thumb leaves the value alone and only asks the parent for a page step, up
    // when the press lies left of or above the thumb.
    const TRect& thumb = mThumb->GetRect();
    bool before = mHorizontal ? p.x < thumb.left : p.y < thumb.top;
    Send(before ? kSliderPageUp : kSliderPageDown);
    return true;
}

bool TSlider::OnMouseMove(const TWindowPoint& p)
{
    // During a drag the rollover picture stays even when the pointer slips off the thumb.
    ShowThumb(IsOnThumb(p) || mDragState != 0);
    TWindowManager* manager = TWindowManager::Get();
    // A drag also keeps the slider registered with the manager while the pointer is outside its
    // rectangle.
    if (GetLocalRect().Contains(p.x, p.y) || mDragState != 0)
    {
        if (manager)
            manager->AddMouseOver(this);
    }
    else
    {
        if (manager)
            manager->RemoveMouseOver(this);
        ShowThumb(false);
    }
    if (mDragState == 0)
        return false;
    // The pointer is measured against the full length, not the thumb's travel: x = 50 of 200 gives
    // 0.25. Positions beyond either end are clamped by SetValue.
    float value = mHorizontal ? static_cast<float>(p.x) / static_cast<float>(GetWidth())
                              : static_cast<float>(p.y) / static_cast<float>(GetHeight());
    SetValue(value, false);
    return true;
}

bool TSlider::OnMouseUp(const TWindowPoint& p)
{
    // A release that ends no drag is left unhandled and sends nothing.
    if (mDragState == 0)
        return false;
    mDragState = 0;
    ShowThumb(IsOnThumb(p));
    if (!GetLocalRect().Contains(p.x, p.y))
    {
        if (TWindowManager* manager = TWindowManager::Get())
            manager->RemoveMouseOver(this);
        ShowThumb(false);
    }
    Send(kSliderMouseUp);
    return true;
}

bool TSlider::OnMouseLeave()
{
    // Leaving in mid-drag changes nothing; OnMouseUp does the clean-up if the release falls
    // outside.
    if (mDragState != 0)
        return true;
    ShowThumb(false);
    if (TWindowManager* manager = TWindowManager::Get())
        manager->RemoveMouseOver(this);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void TSlider::Draw()
{
    TRenderer* renderer = TRenderer::Peek();
    // The middle piece is required: without it the end pieces are not drawn either.
    if (!renderer || !mRailMiddle)
        return;
    // Remembers whether this call opened 2D mode, so that a mode opened by the caller is not
    // closed at the end.
    bool entered = !renderer->Is2d() && renderer->Begin2d();
    renderer->SetBlendMode(TRenderer::kBlendNormal);
    renderer->SetCullMode(1);
    int length = mHorizontal ? GetWidth() : GetHeight();
    int topLength = mRailTop ? mRailTop->GetHeight() : 0;
    int bottomLength = mRailBottom ? mRailBottom->GetHeight() : 0;
    struct Piece
    {
        const std::shared_ptr<TTexture>* texture;
        int start;
        int extent;
    };
    // The end pieces keep their texture height and the middle is stretched over the rest. A length
    // of 200 with ends of 16 gives a middle from 16 with extent 168; a middle squeezed to zero or
    // less is skipped.
    const Piece pieces[] = {
        {&mRailTop, 0, topLength},
        {&mRailMiddle, topLength, length - topLength - bottomLength},
        {&mRailBottom, length - bottomLength, bottomLength},
    };
    for (const Piece& piece : pieces)
    {
        const std::shared_ptr<TTexture>& texture = *piece.texture;
        if (!texture || piece.extent <= 0)
            continue;
        int surfaceW = 0;
        int surfaceH = 0;
        texture->GetSurfaceSize(&surfaceW, &surfaceH);
        // The picture may fill only part of its surface, so the coordinates stop at its edge: 100
        // of 128 gives 0.78125.
        float u = surfaceW > 0 ? static_cast<float>(texture->GetWidth()) / surfaceW : 1.0f;
        float v = surfaceH > 0 ? static_cast<float>(texture->GetHeight()) / surfaceH : 1.0f;
        float across = static_cast<float>(mThickness - texture->GetWidth()) / 2.0f;
        // Drawn for a vertical rail; a horizontal slider swaps x and y.
        float x0 = across;
        float x1 = across + static_cast<float>(texture->GetWidth());
        float y0 = static_cast<float>(piece.start);
        float y1 = static_cast<float>(piece.start + piece.extent);
        // The corners run around the rectangle in order, as the triangle fan below needs.
        float xs[4] = {x0, x1, x1, x0};
        float ys[4] = {y0, y0, y1, y1};
        float us[4] = {0, u, u, 0};
        float vs[4] = {0, 0, v, v};
        TVertex quad[4] = {};
        // White with the opacity in the top byte: an alpha of 0.5 rounds to 128 and gives
        // 0x80FFFFFF.
        uint32_t colour = (static_cast<uint32_t>(std::lround(mAlpha * 255.0f)) << 24) | 0xFFFFFFu;
        for (int i = 0; i < 4; ++i)
        {
            quad[i].x = mHorizontal ? ys[i] : xs[i];
            quad[i].y = mHorizontal ? xs[i] : ys[i];
            quad[i].z = 0;
            quad[i].reserved = 0;
            quad[i].diffuse = colour;
            quad[i].specular = 0;
            quad[i].u = us[i];
            quad[i].v = vs[i];
        }
        renderer->SetTexture(texture);
        TVertexSet set;
        set.SetLVertices(quad, 4);
        renderer->DrawVertices(TRenderer::kTriangleFan, set);
    }
    if (entered)
        renderer->End2d();
}
