// Drawing a laid-out text through the platform's glyph rasteriser.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/tplatform.h"
#include "base/thash.h"
#include "base/tcolor.h"
#include "render/qmminivecdraw.h"
#include "render/tminivecfont.h"
#include "render/trenderer.h"
#include "ui/ttextlayout.h"

namespace
{
// Null without a platform; Draw then shows nothing, and DrawRecord leaves the rasteriser's offsets
// out.
TQmMiniVecDraw* Rasteriser()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetVecDraw() : nullptr;
}

// A filled rectangle as the rasteriser fills glyphs: a closed five-point
// path, in font units scaled by the rasteriser's glyph scale.
void DrawRectangle(TQmMiniVecDraw* draw, float x1, float y1, float x2, float y2, int dx, int dy)
{
    // The first corner is repeated as the fifth point to close the path.
    const float points[] = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
    draw->DrawPath(points, 5, dx, dy);
}
} // namespace

// Hashes what the spans of an on-screen text depend on, as the key Draw hands to BeginText. A new
// input to Draw must be added here too, or a change in it could leave the old picture showing. The
// target texture is absent because Draw asks for a record only when there is none.
uint64_t TTextLayout::DrawRecord(const TVec2& origin, unsigned clipHeight, float scale, int padding, float alpha,
                                 float display, bool scaled) const
{
    THash r;
    r.Add(origin.x);
    r.Add(origin.y);
    r.Add(uint64_t(clipHeight));
    r.Add(scale);
    r.Add(padding);
    r.Add(alpha);
    r.Add(scaled ? display : 0.0f);
    // One bit for each flag: overwrite blending and sprite rendering together give 1 | 4 = 5.
    r.Add(int(mOverwriteBlend) | int(mAccumulateBlend) << 1 | int(mTextSpriteRendering) << 2);
    r.Add(mCos);
    r.Add(mSin);
    r.Add(mRotationX);
    r.Add(mRotationY);
    r.Add(mTop);
    r.Add(mYOffset);
    r.Add(mFirstLine);
    r.Add(mFontSize);
    r.Add(mText);
    r.Add(mHoverLink);
    if (TQmMiniVecDraw* draw = Rasteriser())
    {
        // These belong to the rasteriser, not to the layout, so they can change while the text
        // stays the same.
        r.Add(draw->GetStartOffset());
        r.Add(draw->GetEndOffset());
        r.Add(draw->GetYOffset());
    }
    for (const std::shared_ptr<TTextLine>& line : mLines)
    {
        r.Add(line->height);
        r.Add(line->baseline);
        r.Add(line->anchorX);
        r.Add(line->offsetX);
        // The run count marks where a line ends, so the same runs divided differently among lines
        // give another record.
        r.Add(uint64_t(line->runs.size()));
        for (const TTextRun& run : line->runs)
        {
            r.Add(uint64_t(reinterpret_cast<uintptr_t>(run.font)));
            if (run.font)
            {
                // The pointer alone would miss a change of stroke settings within the same font.
                r.Add(int(run.font->IsStroked()));
                r.Add(run.font->GetStrokeWidth());
            }
            r.Add(run.scale);
            r.Add(run.size);
            // Each attribute has a byte of its own: bold and italic, both 1, give 1 + 256 = 257.
            r.Add(int(run.bold) | int(run.italic) << 8 | int(run.underline) << 16 | int(run.cursorAfter) << 24);
            r.Add(run.first);
            r.Add(run.last);
            r.Add(run.tab);
            r.Add(run.color);
            r.Add(run.linkColor);
            r.Add(run.outlineSize);
            r.Add(run.outlineColor);
            r.Add(run.linkId);
        }
    }
    return r.h;
}

void TTextLayout::DrawInRect(const TRect& rect, float scale, int padding, float alpha,
                             const std::shared_ptr<TTexture>& target)
{
    // Only the height clips; the rectangle's width is not used. A rectangle from (10, 20) to (200,
    // 120) gives origin (10, 20) and a clip height of 100.
    Draw(TVec2(float(rect.left), float(rect.top)), unsigned(rect.bottom - rect.top), scale, padding, alpha,
         target);
}

void TTextLayout::Draw(const TVec2& originIn, unsigned clipHeight, float scale, int padding, float alpha,
                       const std::shared_ptr<TTexture>& target)
{
    TQmMiniVecDraw* draw = Rasteriser();
    // A scale of 0 shows nothing (and would divide by zero below).
    if (!(scale > 0.0f) || !draw)
        return;

    TVec2 origin = originIn;
    float display = 1.0f;
    bool scaled = false;
    // Viewport offset and display scale apply to the screen only; a target texture is drawn in its
    // own coordinates.
    if (!target)
    {
        if (TRenderer* renderer = TRenderer::Peek())
        {
            const TRect viewport = renderer->GetViewport();
            origin.x += float(viewport.left);
            origin.y += float(viewport.top);
        }
        TPlatform* platform = TPlatform::Get();
        if (platform)
            scaled = platform->GetViewportScale(&display);
    }
    // For glyph sizes only. Positions are worked out in window units and multiplied by display
    // later.
    const float effective = scaled ? scale * display : scale;

    // On the screen, a text whose spans are known need not make them again.
    TRenderer* renderer = target ? nullptr : TRenderer::Peek();
    if (renderer && !renderer->BeginText(DrawRecord(origin, clipHeight, scale, padding, alpha, display, scaled),
                                         mTextMemo))
        return;

    draw->SetBlendFlags(mOverwriteBlend, mAccumulateBlend);
    draw->SetRotation(mCos, mSin);

    // With sprite rendering mTop is divided by scale because the line's y is multiplied by it
    // below: a top of 10 at scale 2 becomes 5 here and 10 again there.
    float y0 = mTextSpriteRendering ? float(mTop) / scale + mYOffset : mYOffset * scale + float(mTop);
    const int firstLine = TextTrunc(mFirstLine);
    origin.y -= scale * (mFirstLine - float(firstLine)) * float(mFontSize);
    const char* text = mText.CStr();
    const bool hoverOn = mHoverLink.Length() > 0;

    // A negative first line starts at 0; converted to size_t as it is, it would become a huge
    // index and show nothing.
    for (size_t index = size_t(std::max(firstLine, 0)); index < mLines.size(); ++index)
    {
        const TTextLine& line = *mLines[index];
        // Whole lines only: one reaching past the clip height is left out.
        const float v =
            mTextSpriteRendering ? (float(mFontSize) + y0) * scale : float(line.height) * scale + y0;
        const bool visible = !(v > float(clipHeight) || v < 0.0f);
        // The pen is an offset from the line's anchor. It moves along the direction (mCos, mSin),
        // so rotated text advances along its own baseline.
        float penX = 0.0f, penY = 0.0f;
        bool italic = false;
        for (const TTextRun& run : line.runs)
        {
            // A run without a font also ends its line: the runs after it are not drawn.
            if (!visible || !run.font)
                break;
            const TMiniVecFont* font = run.font;
            // hoverOn is needed because an empty hover link would equal the empty id of a run that
            // is no link, and plain text would light up.
            const bool hovered = hoverOn && std::strcmp(mHoverLink.CStr(), run.linkId.CStr()) == 0;
            const TVec4& colour = hovered ? run.linkColor : run.color;

            draw->SetItalic(run.italic != 0);
            float widths[2] = {0.0f, 0.0f};
            int strokes = 0;
            if (run.outlineSize != 0.0f)
            {
                widths[0] = run.outlineSize;
                draw->SetColor(255, TColor(run.outlineColor), alpha);
                strokes = 1;
            }
            if (run.bold || font->IsStroked())
            {
                widths[strokes] = float(run.size) * scale * 0.0125f * font->GetStrokeWidth();
                // The bold stroke takes colour 255 when alone and 254 under an outline, matching
                // its place in widths. At size 16, scale 1 and font stroke width 1 it is 0.2 wide,
                // so an outline of 2 grows to 2.2.
                draw->SetColor(255 - strokes, TColor(colour), alpha);
                if (strokes == 1)
                    widths[0] += widths[1]; // the outline surrounds the bold stroke
            }
            if (scaled)
            {
                widths[0] *= display;
                widths[1] *= display;
            }
            draw->SetStrokeWidths(widths[0], widths[1]);

            float x = float(line.anchorX) + line.offsetX * scale;
            float y = (float(line.baseline) * 0.25f + y0) * scale;
            // Turned before the window's origin is added, because the rotation origin is measured
            // within the text box. With mCos 0 and mSin 1, a point 10 to the right of that origin
            // lands 10 below it.
            if (mSin != 0.0f)
            {
                const float ox = float(mRotationX), oy = float(mRotationY);
                const float rx = ox + mCos * (x - ox) - mSin * (y - oy);
                const float ry = oy + mSin * (x - ox) + mCos * (y - oy);
                x = rx;
                y = ry;
            }
            if (scaled)
            {
                // Only the origin is brought to a whole pixel; the offset within the window keeps
                // its fraction. With display 1.5, an origin of 11 gives 17 and an x of 10 adds 15,
                // making 32.
                x = float(TextTrunc(display * origin.x + 0.5f)) + display * x;
                y = float(TextTrunc(display * origin.y + 0.5f)) + display * y;
            }
            else
            {
                x += origin.x;
                y += origin.y;
            }
            // x and y are the same for each run of a line; the pen offset passed with each glyph
            // sets the runs apart.
            draw->BeginTarget(x, y, target);
            draw->SetColor(1, TColor(colour), alpha);

            // A change of slant moves the pen: by a third of the ascent on leaving italics, by a
            // third of the descent on entering them, in the new run's scale. Each line starts as
            // upright.
            if ((run.italic != 0) != italic)
            {
                const float shift =
                    run.scale * scale / 3.0f * (italic ? font->GetAscent() : font->GetDescent());
                penX += mCos * shift;
                penY += mSin * shift;
                italic = run.italic != 0;
            }
            // Taken after the slant shift, so that the underline begins where the first glyph
            // does.
            const float startX = penX, startY = penY;

            const float glyphScale = effective * run.scale;
            float advances = 0.0f;
            const int end = run.last + 1;
            for (int at = run.first; at < end;)
            {
                // A backslash is skipped and the character after it is drawn as it stands; one at
                // the very end of the run draws nothing.
                if (text[at] == '\\' && ++at >= end)
                    break;
                int next = 0;
                const uint32_t code = DecodeMarkupChar(text, at, end, &next);
                // Moved on before the glyph is looked up, so a character the font lacks is passed
                // over without advance instead of being read forever.
                at = next;
                const int glyph = font->FindGlyph(code);
                if (glyph < 0)
                    continue;
                draw->SetScale(glyphScale, glyphScale * font->GetGlyphScale(glyph));
                draw->DrawGlyph(font->GetGlyphData(glyph), TextRound(penX), TextTrunc(penY));
                const float advance = font->GetGlyphAdvance(glyph);
                penX += mCos * advance * glyphScale;
                penY += mSin * advance * glyphScale;
                advances += advance;
            }

            if (run.tab != 0)
            {
                // A tab is a distance from the line's anchor, not from the pen: a tab of 80 puts
                // the next run at 80 however long this one was.
                penX = mCos * float(run.tab);
                penY = mSin * float(run.tab);
            }
            if (run.cursorAfter)
            {
                // Only the height follows the type size; the width stays at 3. The pen does not
                // move, so the text keeps its place as a cursor blinks.
                draw->SetScale(1.0f, glyphScale);
                DrawRectangle(draw, 0.0f, float(TextRound(font->GetDescent())), 3.0f,
                              float(TextRound(-font->GetAscent())), TextRound(penX), TextTrunc(penY));
            }
            if (run.underline)
            {
                // Slant and strokes are switched off to keep the bar plain; the next run sets both
                // again.
                draw->SetItalic(false);
                draw->SetStrokeWidths(0.0f, 0.0f);
                // The bar is 1 wide and stretched to the run's length: advances of 120 at a glyph
                // scale of 0.5 make it 60. Its height is not scaled.
                draw->SetScale(glyphScale * advances, 1.0f);
                DrawRectangle(draw, 0.0f, 8.0f, 1.0f, 11.0f, TextRound(startX), TextTrunc(startY));
            }
        }
        // Also done for lines that were left out, so that later ones keep their places.
        y0 += float(line.height) + float(padding);
    }
    draw->EndTarget();
    // Closes the BeginText that returned true above; drawing to a target texture opened none.
    if (renderer)
        renderer->EndText(mTextMemo);
}
