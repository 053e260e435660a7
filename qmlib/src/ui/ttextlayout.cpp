/*
 * Breaks mark-up text into lines of styled runs, fits them into a box and answers questions about
 * the result. A setter stores its value and calls Layout, which walks the text with LayoutLine,
 * one line per call. StartRun gives each run the style the tags have set so far, BreakLine picks
 * the place to wrap and CloseLine fixes height and alignment. Pens and scales are in quarter
 * pixels, while run positions, line heights and the box are in whole pixels. The queries below
 * read the lines of the last layout and change none of them.
 */
#include "ui/ttextlayout.h"

#include "base/tvalues.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "app/tplatform.h"
#include "base/log.h"
#include "render/tminivecfont.h"
#include "ui/tfontmap.h"

namespace
{
// Sizes and paddings from mark-up can reach the ends of the int range; sums of
// them stay at those ends instead of wrapping.
int AddSaturated(int a, int b)
{
    return ClampToInt(int64_t(a) + int64_t(b));
}

constexpr uint32_t kSoftHyphen = 0xAD;

const TString& DefaultFontName()
{
    static const TString name("__DEFAULT");
    return name;
}

const TString& FallbackFontName()
{
    static const TString name("fonts/default.mvec");
    return name;
}

bool SameColor(const TVec4& a, const TVec4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
} // namespace

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN gives 0, and values beyond
// the int range stop at its ends, because converting such a double to int is undefined.
int TextRound(double v)
{
    if (!(v == v))
        return 0;
    const double r = v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

// Drops the fraction towards zero, so -2.7 gives -2, with the same treatment of NaN and the int
// limits as TextRound.
int TextTrunc(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

// Needs at < end, and then always moves on by at least one byte. A byte below 0xC0 stands for
// itself, even a stray continuation byte. For the bytes C3 A9 the lead gives 3, and 3 << 6 | 0x29
// is 0xE9.
uint32_t DecodeMarkupChar(const char* text, int at, int end, int* next)
{
    const auto lead = uint8_t(text[at]);
    int count = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text uses only the bytes that are there, so nothing
    // past the end is read.
    count = std::min(count, end - at);
    uint32_t code = lead;
    if (count > 1 || lead >= 0xC0)
    {
        code = lead & (lead < 0xE0 ? 0x1F : lead < 0xF0 ? 0x0F : 0x07);
        for (int k = 1; k < count; ++k)
            code = code << 6 | (uint8_t(text[at + k]) & 0x3F);
    }
    *next = at + count;
    return code;
}

// ---- Line state ---------------------------------------------------------------------------

struct TTextLayout::LineState
{
    float pen = 0.0f; // quarter pixels
    // What the next glyph must move back (zero or negative), because the last glyph's ink reached
    // past its advance.
    float carry = 0.0f;
    int spacePos = 0;
    // The pen before the last blank. Zero means there is no blank to break at, which also rules
    // out a blank that opens the line.
    float spacePen = 0.0f;
    bool hyphen = false; // a soft hyphen after the last blank
    int hyphenNext = 0;  // the byte after it
    // The pen with the hyphen's own width included, as the line ends there if it breaks at the
    // hyphen.
    float hyphenPen = 0.0f;
    size_t hyphenRun = 0; // the run that ended before it
    bool firstGlyph = true;
    // How far the first glyph was moved so that its ink starts one pixel in. CloseLine adds it to
    // the line's offset.
    float shift = 0.0f;
    float firstOutline = 0.0f;
    float currentOutline = 0.0f;
    bool italic = false;
    int pad = 0;
    bool lineBreak = false;
    bool alignEnded = false;
    // Whether the line has kept a character yet. Until it has, BreakLine must not send one to the
    // next line.
    bool hasChar = false;
};

// ---- Creation and setters -----------------------------------------------------------------

TTextLayout::TTextLayout()
{
    mTextSpriteRendering = TPlatform::GetSetting("textspriterender").ToInt() > 0;
}

// Fills the fields directly instead of calling the setters, so the text is laid out once and not
// once per value. A null or empty font name selects the default font. The caller owns the result
// and hands it back through Delete.
TTextLayout* TTextLayout::Create(const TString& text, int width, int height, int flags, const char* fontName,
                                 int fontSize, const TVec4& color)
{
    auto* layout = new TTextLayout;
    layout->mFlags = flags;
    layout->mFontName = fontName && *fontName ? TString(fontName) : DefaultFontName();
    layout->mFontSize = fontSize;
    layout->mColor = color;
    layout->mWidth = width;
    layout->mHeight = height;
    layout->mText = text;
    layout->Layout();
    return layout;
}

void TTextLayout::Delete(TTextLayout* layout)
{
    delete layout;
}

// Puts a backslash before the two characters LayoutLine treats specially, so a<b becomes a\<b.
// Line feeds are left as they are and still break the line. Bytes of multi-byte UTF-8 characters
// never equal either one, so going byte by byte is enough.
TString TTextLayout::EscapeMarkup(const TString& text)
{
    TString out;
    const char* p = text.CStr();
    const int length = text.Length();
    for (int i = 0; i < length; ++i)
    {
        if (p[i] == '<' || p[i] == '\\')
            out += '\\';
        out += p[i];
    }
    return out;
}

void TTextLayout::SetText(const TString& text)
{
    if (std::strcmp(text.CStr(), mText.CStr()) == 0)
        return;
    mText = text;
    Layout();
}

void TTextLayout::SetFont(const TString& name)
{
    const TString& font = name.Length() == 0 ? DefaultFontName() : name;
    if (std::strcmp(font.CStr(), mFontName.CStr()) == 0)
        return;
    mFontName = font;
    Layout();
}

void TTextLayout::SetFontSize(int size)
{
    if (size == mFontSize)
        return;
    mFontSize = size;
    Layout();
}

void TTextLayout::SetAlignment(int flags)
{
    if (flags == mFlags)
        return;
    mFlags = flags;
    Layout();
}

// Needs a new layout although no position changes, because each run holds its own copy of the
// colour.
void TTextLayout::SetColor(const TVec4& color)
{
    if (SameColor(color, mColor))
        return;
    mColor = color;
    Layout();
}

void TTextLayout::SetSize(int width, int height)
{
    if (width == mWidth && height == mHeight)
        return;
    mWidth = width;
    mHeight = height;
    Layout();
}

void TTextLayout::SetRotation(float degrees, int originX, int originY)
{
    const double radians = double(degrees) * 3.141592653589793 / 180.0;
    // Removes rounding noise: the cosine of 90 degrees comes out near 6e-17 and becomes 0. The
    // cosine near 1 snaps sooner than the sine near 0: at half a degree the cosine 0.99996 becomes
    // 1, while the sine 0.0087 stays.
    const auto snap = [](float v)
    {
        if (std::fabs(v - 1.0f) < 0.0001f)
            return 1.0f;
        if (std::fabs(v) < 0.0001f)
            return 0.0f;
        return v;
    };
    mCos = snap(float(std::cos(radians)));
    mSin = snap(float(std::sin(radians)));
    mRotationX = originX;
    mRotationY = originY;
    // The lines do not depend on the rotation, and every setter of what they
    // do depend on lays out again itself: only fonts or settings changed
    // since could give other lines (a text sprite sets its rotation at every
    // drawing).
    if (mLaidOutFonts == TFontMap::Generation() && mLaidOutSettings == TPlatform::GetSettingsGeneration())
        return;
    Layout();
}

void TTextLayout::SetOverwriteBlend()
{
    // The two blend modes exclude each other, so each setter clears the other's flag.
    mOverwriteBlend = true;
    mAccumulateBlend = false;
}

void TTextLayout::SetAccumulateBlend()
{
    mAccumulateBlend = true;
    mOverwriteBlend = false;
}

// ---- Layout -------------------------------------------------------------------------------

std::shared_ptr<TTextLine> TTextLayout::NewLine()
{
    std::shared_ptr<TTextLine> line;
    if (mSpareLines.empty())
    {
        line = std::make_shared<TTextLine>();
    }
    else
    {
        // A spare line still holds the runs and numbers of an earlier layout, so all of them are
        // reset here. A line object kept across a Layout call may therefore come back with other
        // content.
        line = std::move(mSpareLines.back());
        mSpareLines.pop_back();
        line->runs.clear();
    }
    line->height = line->baseline = line->anchorX = 0;
    line->offsetX = 0.0f;
    return line;
}

void TTextLayout::Layout()
{
    // Lines go back to the spare list, so laying out again reuses their run
    // storage instead of allocating.
    for (auto& line : mLines)
        mSpareLines.push_back(std::move(line));
    mLines.clear();
    // Tags change this state as the lines are read, so each layout must start again from the base
    // font, size and colour.
    mState.Reset(mFontName, mFontSize, mColor);
    mLeft = INT_MAX;
    mTextHeight = 0;
    mAlignOverride = -1;
    mFallback = TFontMap::Get()->GetFont(FallbackFontName());
    mFallbackMode = false;
    mFontMissingLogged = false;

    const char* text = mText.CStr();
    const int length = mText.Length();
    int pos = 0;
    // Each call returns the byte where the next line starts. Empty text gives no lines, and a line
    // feed at the very end adds no empty line after it.
    while (pos < length)
        pos = LayoutLine(text, length, pos);

    // The anchor and the offset from it are kept apart so that GetBounds can scale the offset
    // alone. With a box of 100 and text 40 high, the anchor is 50 and the offset -20, so the text
    // starts at 30. At scale 2 it spans 10 to 90, still centred.
    if (mFlags & kCenterVertical)
    {
        mTop = mHeight / 2;
        mYOffset = float(mTextHeight) * -0.5f;
    }
    else if (mFlags & kBottom)
    {
        mTop = mHeight;
        mYOffset = float(-mTextHeight);
    }
    else
    {
        mTop = 0;
        mYOffset = 0.0f;
    }
    if (mLines.empty())
        mLeft = 0;
    // SetRotation compares these with the current generations to tell whether the lines are still
    // good.
    mLaidOutFonts = TFontMap::Generation();
    mLaidOutSettings = TPlatform::GetSettingsGeneration();
}

// Reads the mark-up state as it is now, so a tag must be applied before the run it is to affect is
// started.
void TTextLayout::StartRun(TTextRun& run, int pos)
{
    const TFontState& style = mState.Font();
    TMiniVecFont* font = TFontMap::Get()->GetFont(style.face);
    run = TTextRun();
    if (mFallbackMode)
    {
        run.font = mFallback;
        // The style's own font is kept beside the fallback, so that LayoutLine can return to it at
        // the first character it has.
        run.primaryFont = font;
    }
    else
    {
        run.font = font;
    }
    run.size = style.size;
    run.color = style.color;
    run.bold = mState.IsBold();
    run.italic = mState.IsItalic();
    run.underline = mState.IsUnderline();
    run.linkId = mState.GetLinkId();
    run.linkColor = mState.GetLinkColor();
    run.outlineSize = mState.GetOutlineSize();
    run.outlineColor = mState.GetOutlineColor();
    run.first = pos;
    run.fontDepth = mState.GetFontDepth();
    if (run.font)
    {
        const float ascent = run.font->GetAscent(), descent = run.font->GetDescent();
        const float height = ascent + descent;
        // Quarter pixels per font unit, hence the factor 4. A font with no height gets scale 0
        // instead of a division by zero.
        run.scale = height > 0.0f ? MiniVecBodyFraction() * float(run.size) * 4.0f / height : 0.0f;
        run.baseline = TextTrunc((ascent + MiniVecMargin(run.font, true)) * run.scale);
    }
}

// Builds one line from pos and returns where the next begins. A run ends at a tag, a font change,
// a soft hyphen, a line end or the end of the text, and the outer loop then opens another until
// the line breaks.
int TTextLayout::LayoutLine(const char* text, int length, int pos)
{
    std::shared_ptr<TTextLine> linePtr = NewLine();
    TTextLine& line = *linePtr;
    LineState state;
    state.spacePos = pos;

    while (!state.lineBreak && pos < length)
    {
        TTextRun run;
        StartRun(run, pos);
        float italicShift = 0.0f;
        if (run.font && (run.italic != 0) != state.italic)
        {
            // Slanted glyphs lean right above the baseline and left below it. Leaving italics
            // makes room for a third of the ascent, and entering them for a third of the descent.
            italicShift = run.scale / 3.0f * (state.italic ? run.font->GetAscent() : run.font->GetDescent());
            state.pen += italicShift;
            state.italic = run.italic != 0;
        }
        run.startX = TextRound(state.pen) / 4;
        bool content = false;

        while (run.last == TTextRun::kOpen)
        {
            if (pos >= length)
            {
                run.last = length - 1;
                break;
            }
            char tag[TMarkupState::kTagLength + 1];
            int consumed = 0;
            // A '<' that does not scan as a tag falls through and is laid out as an ordinary
            // character.
            if (text[pos] == '<' && TMarkupState::ScanTag(text, length, pos, tag, &consumed))
            {
                const bool firstItem = pos == run.first;
                // The run stops before the tag, so the tag's bytes belong to no run. If the tag
                // came first, last is below first, which marks a run without text.
                run.last = pos - 1;
                pos += consumed;
                const TTagEffect effect = mState.ApplyTag(tag);
                switch (effect.kind)
                {
                case TTagEffect::kCursor:
                    run.cursorAfter = 1;
                    content = true;
                    if (firstItem)
                        state.pen -= italicShift;
                    break;
                case TTagEffect::kBreak:
                    // Counts as content, so an empty line made by a break keeps the height of its
                    // font. An alignment tag does not, so one at the start of the text leaves a
                    // line of height 0.
                    content = true;
                    state.lineBreak = true;
                    state.pad = effect.pad;
                    break;
                case TTagEffect::kAlign:
                    state.lineBreak = true;
                    state.alignEnded = true;
                    break;
                case TTagEffect::kTab:
                    if (effect.tab != 0)
                    {
                        // Tab positions are in pixels and the pen in quarter pixels: tab 50 sets
                        // the pen to 200. The position is absolute, so the pen may also move back.
                        // The product is formed in 64 bits before it is clamped.
                        run.tab = ClampToInt(4LL * effect.tab);
                        state.pen = float(run.tab);
                    }
                    break;
                case TTagEffect::kOther:
                    break;
                }
                break;
            }

            // A character; a backslash makes the next one ordinary.
            const int charStart = pos;
            int at = pos;
            if (text[at] == '\\')
            {
                ++at;
                if (at >= length)
                {
                    // A trailing backslash shows nothing.
                    content = true;
                    run.last = length - 1;
                    pos = length;
                    break;
                }
            }
            int charEnd = 0;
            const uint32_t code = DecodeMarkupChar(text, at, length, &charEnd);

            if (code == 10)
            {
                content = true;
                run.last = charEnd - 1;
                pos = charEnd;
                state.lineBreak = true;
                break;
            }
            if (code == ' ')
            {
                // Noted before the width test below, so a blank that itself overflows can be the
                // break point. A soft hyphen seen earlier is forgotten, since the later
                // opportunity wins.
                state.spacePos = charStart;
                state.spacePen = state.pen;
                state.hyphen = false;
            }

            int glyph = -1;
            if (!run.font)
            {
                if (!mFontMissingLogged)
                    WriteLog("ERROR: FONT missing in text when attempting to render string %s.", text);
                mFontMissingLogged = true;
            }
            else if (mFallbackMode && run.primaryFont && run.primaryFont->FindGlyph(code) >= 0)
            {
                // The style's own font has it again: a new run in that font.
                mFallbackMode = false;
                run.last = charStart - 1;
                break;
            }
            else
            {
                glyph = run.font->FindGlyph(code);
                if (glyph < 0 && !mFallbackMode && mFallback && mFallback != run.font &&
                    mFallback->FindGlyph(code) >= 0)
                {
                    // The character is not consumed: the run closes before it, and the next run,
                    // started in the fallback font, reads it again. A character that neither font
                    // has stays in the current run and takes no width.
                    mFallbackMode = true;
                    run.last = charStart - 1;
                    break;
                }
            }

            const float penBefore = state.pen, carryBefore = state.carry;
            float hyphenWidth = 0.0f;
            if (glyph >= 0)
            {
                const TMiniVecFont* font = run.font;
                if (state.firstGlyph)
                {
                    // With a left bearing of 2 units at scale 1 the shift is 2, and the ink starts
                    // at 4 quarter pixels, one pixel in.
                    state.shift = 4.0f - font->GetGlyphLeft(glyph) * run.scale;
                    state.pen += state.shift;
                    state.firstOutline = run.outlineSize;
                    state.firstGlyph = false;
                }
                state.pen += state.carry;
                const float advance = font->GetGlyphAdvance(glyph), right = font->GetGlyphRight(glyph);
                // The pen has to cover the ink of the line's last glyph, even where it reaches
                // past the advance. With advance 10, right edge 12 and scale 1, the pen moves 12
                // and the carry is -2, so the next glyph still starts at 10.
                if (advance < right)
                {
                    state.pen += right * run.scale;
                    state.carry = (advance - right) * run.scale;
                }
                else
                {
                    state.pen += advance * run.scale;
                    state.carry = 0.0f;
                }
                if (code == kSoftHyphen)
                    hyphenWidth = std::max(advance, right) * run.scale;
                state.currentOutline = run.outlineSize;
            }
            content = true;

            // The outlines at both ends and one spare pixel count towards the width. In a box 100
            // wide without outlines the limit is 400 quarter pixels, so the pen may reach 396.
            const double need = double(state.firstOutline + 1.0f + state.currentOutline) * 4.0 + state.pen;
            if (TextRound(need) > 4LL * mWidth)
            {
                BreakLine(run, line, state, charStart, charEnd, pos);
                if (run.last == charStart - 1 && pos == charStart)
                {
                    // The character moved to the next line and takes no room here.
                    state.pen = penBefore;
                    state.carry = carryBefore;
                }
                break;
            }
            if (code == kSoftHyphen)
            {
                // Invisible unless the line breaks here: the run ends before
                // it and the pen gives its width back.
                state.hyphen = true;
                state.hyphenNext = charEnd;
                state.hyphenPen = state.pen;
                // The index this run will have once it is pushed below. BreakLine uses it to find
                // the run again.
                state.hyphenRun = line.runs.size();
                state.pen -= hyphenWidth;
                state.hasChar = true;
                run.last = charStart - 1;
                pos = charEnd;
                break;
            }
            state.hasChar = true;
            pos = charEnd;
            if (charEnd >= length)
                run.last = length - 1;
        }

        run.endX = TextRound(state.pen) / 4;
        if (!content)
        {
            // A run that only carried a tag or a font change must not make the line taller, so
            // CloseLine sees zeros for it.
            run.size = 0;
            run.baseline = 0;
        }
        line.runs.push_back(run);
    }
    CloseLine(line, state);
    mLines.push_back(std::move(linePtr));
    return pos;
}

// Chooses where a line that is too wide ends: at a soft hyphen, else at a blank, else inside the
// word. It may replace the current run with an earlier one and drop the runs after it. LayoutLine
// then pushes whatever run holds, so that run must not also remain in the line.
void TTextLayout::BreakLine(TTextRun& run, TTextLine& line, LineState& state, int charStart, int charEnd,
                            int& pos)
{
    state.lineBreak = true;
    if (state.hyphen)
    {
        // At the soft hyphen after the last blank, which is then shown.
        state.pen = state.hyphenPen;
        run = line.runs[state.hyphenRun];
        line.runs.resize(state.hyphenRun);
        // Taking the hyphen's bytes into the run is what makes it visible. The copy above has to
        // come before the resize, which destroys the stored run.
        run.last = state.hyphenNext - 1;
        // Text after the break point is read again, with its tags. The font depth goes back to the
        // run's own, or font tags opened after the break would count twice.
        mState.SetFontDepth(run.fontDepth);
        pos = state.hyphenNext;
        return;
    }
    if (state.spacePen != 0.0f)
    {
        // At the last blank, which is dropped.
        state.pen = state.spacePen;
        // The blank lies in a run already pushed. The search goes back to the last run that starts
        // at or before it, which becomes the current run again.
        if (state.spacePos < run.first)
        {
            size_t holder = line.runs.size();
            while (holder > 0 && line.runs[holder - 1].first > state.spacePos)
                --holder;
            if (holder > 0)
            {
                run = line.runs[holder - 1];
                line.runs.resize(holder - 1);
                mState.SetFontDepth(run.fontDepth);
            }
        }
        run.last = state.spacePos - 1;
        pos = state.spacePos + 1;
        return;
    }
    // No break opportunity: mid-word. The line's first character always
    // stays; legacy wrapping keeps the overflowing character too.
    if (TPlatform::IsLegacyLineWrap() || !state.hasChar)
    {
        // The character stays: its advance counts after all.
        run.last = charEnd - 1;
        pos = charEnd;
        state.hasChar = true;
        return;
    }
    run.last = charStart - 1;
    pos = charStart;
}

// Settles the line once its runs are final: the tallest run and the deepest baseline count, and
// padding from a break tag is added to the height.
void TTextLayout::CloseLine(TTextLine& line, LineState& state)
{
    line.height = 0;
    line.baseline = 0;
    for (const TTextRun& run : line.runs)
    {
        line.height = std::max(line.height, run.size);
        line.baseline = std::max(line.baseline, run.baseline);
    }
    line.height = AddSaturated(line.height, state.pad);
    const int width = TextRound(state.pen) / 4;
    const int alignment = mAlignOverride != -1 ? mAlignOverride : mFlags;
    if (alignment & kCenter)
    {
        // For a box 100 wide and a line of 41 pixels, the anchor is 50 and the offset -20.5,
        // before the first glyph's shift is added below.
        line.anchorX = mWidth / 2;
        line.offsetX = float(-width) * 0.5f;
    }
    else if (alignment & kRight)
    {
        line.anchorX = mWidth - TextRound(state.currentOutline) - 1;
        line.offsetX = float(-width);
    }
    else
    {
        line.anchorX = TextRound(state.firstOutline);
        line.offsetX = 0.0f;
    }
    line.offsetX += state.shift / 4.0f + 0.5f;
    // Applied only after this line is placed, so an alignment tag affects the lines after it and
    // not the one it ends. The override then holds until another such tag or the next layout.
    if (state.alignEnded)
        mAlignOverride = mState.GetAlignment();
    mLeft = std::min(mLeft, line.anchorX);
    mTextHeight = AddSaturated(mTextHeight, line.height);
}

// ---- Queries ------------------------------------------------------------------------------

int TTextLayout::GetMaxFirstLine(float scale, int padding) const
{
    float sum = 0.0f;
    for (int i = int(mLines.size()) - 1; i >= 0; --i)
    {
        sum += scale * (float(padding) + float(mLines[size_t(i)]->height));
        if (sum > float(mHeight))
            return i + 1;
    }
    return 0;
}

// Top and bottom cover the whole text, while left and right look only at lines from the first
// shown one on. Only offsets are scaled, as the anchors belong to the box. Without runs both sides
// are 0, and right is never below 0.
void TTextLayout::GetBounds(TRect& out, float scale) const
{
    out.top = TextTrunc(scale * mYOffset) + mTop;
    out.bottom = TextTrunc(scale * float(mTextHeight) + float(out.top));
    int left = INT_MAX, right = 0;
    for (size_t i = size_t(std::max(TextTrunc(mFirstLine), 0)); i < mLines.size(); ++i)
    {
        const TTextLine& line = *mLines[i];
        if (line.runs.empty())
            continue;
        const float base = float(line.anchorX);
        left = std::min(left, TextTrunc(base + scale * (line.offsetX + float(line.runs.front().startX))));
        right = std::max(right, TextTrunc(base + scale * (line.offsetX + float(line.runs.back().endX))));
    }
    out.left = left == INT_MAX ? 0 : left;
    out.right = right;
}

bool TTextLayout::FitsOneLine() const
{
    if (mLines.size() > 1 || mTextHeight > mHeight)
        return false;
    TRect bounds;
    GetBounds(bounds, 1.0f);
    // One line can still be too wide: its first character stays even when it overflows, and legacy
    // wrapping keeps the overflowing one, so the last character need not start a second line.
    return bounds.right - bounds.left <= mWidth;
}

// Tries each size downwards, with a new layout for each change of size. From 20 with minimum 12 it
// tries at most nine sizes. On failure the text stays at the minimum, and a minimum below 1 counts
// as 1.
bool TTextLayout::FitOneLine(int size, int minimum)
{
    minimum = std::max(minimum, 1);
    for (size = std::max(size, minimum);; --size)
    {
        SetFontSize(size);
        if (FitsOneLine())
            return true;
        if (size <= minimum)
            return false;
    }
}

// The point is compared with unrotated positions. The padding above a line belongs to that line,
// and upper limits are exclusive, so a point on the border of two runs matches the right-hand one.
// Outside every run the result is empty.
TString TTextLayout::LinkAt(const TVec2& point, int padding) const
{
    float y = float(mTop) + mYOffset;
    for (size_t i = size_t(std::max(TextTrunc(mFirstLine), 0)); i < mLines.size(); ++i)
    {
        const TTextLine& line = *mLines[i];
        if (y - float(padding) <= point.y && point.y < y + float(line.height))
        {
            const float base = float(line.anchorX) + line.offsetX;
            for (const TTextRun& run : line.runs)
            {
                if (base + float(run.startX) <= point.x && point.x < base + float(run.endX))
                    return run.linkId;
            }
            return TString();
        }
        y += float(padding) + float(line.height);
    }
    return TString();
}

// A null point clears the link. The result is true only when the link differs from the one before.
bool TTextLayout::SetHoverLink(const TVec2* point, int padding)
{
    TString link = point ? LinkAt(*point, padding) : TString();
    const bool changed = std::strcmp(link.CStr(), mHoverLink.CStr()) != 0;
    mHoverLink = link;
    return changed;
}

// Gives the inclusive byte range from the first to the last run that holds text. Tags between
// those runs fall inside the range, though no run contains them. A line without text gives false
// and -1 for both.
bool TTextLayout::GetLineBytes(int index, int& first, int& last) const
{
    first = last = -1;
    for (const TTextRun& run : GetLine(index).runs)
        if (run.last >= run.first)
        {
            if (first < 0)
                first = run.first;
            last = run.last;
        }
    return first >= 0;
}
