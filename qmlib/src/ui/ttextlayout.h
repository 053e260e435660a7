// TTextLayout: a UTF-8 text with inline mark-up laid out into a box of whole
// pixels with vector fonts: lines of runs in one style each, measured in
// quarter pixels, broken at soft hyphens, blanks or mid-word, aligned and
// placed vertically by the layout's flags. Drawing it goes through the
// platform's one glyph rasteriser. Main thread only.
//
// Mark-up: <br pad="n">, </p>, <a id="" color="">, </a>, <b>, <i>, <u> and
// their closers, <cursor>, <center>, <left>, <right> and their closers,
// <font size="" color="" face="">, </font>, <outline color="" size="">,
// </outline>, <tab pos="">. A backslash makes the next character literal.
#pragma once

#include <memory>
#include <vector>

#include "base/trect.h"
#include "base/tstring.h"
#include "base/tvec.h"
#include "render/trenderer.h"
#include "ui/tmarkupstate.h"

class TMiniVecFont;
class TTexture;

// A stretch of a line in one style.
struct TTextRun
{
    static constexpr int kOpen = -2; // last byte of a run still being read

    TMiniVecFont* font = nullptr;
    float scale = 0.0f; // quarter pixels per font unit
    int size = 0;       // pixels; 0 for a run without content
    int baseline = 0;   // quarter pixels below the line top; 0 without content
    // The style's own font while the run is drawn with the fallback font.
    TMiniVecFont* primaryFont = nullptr;
    TVec4 color;
    uint8_t bold = 0, italic = 0, underline = 0, cursorAfter = 0;
    int first = 0;    // first byte in the text
    int last = kOpen; // last byte, inclusive (first - 1 when empty)
    int startX = 0;   // pixels
    int endX = 0;     // pixels
    TString linkId;
    TVec4 linkColor;
    float outlineSize = 0.0f;
    TVec4 outlineColor;
    int tab = 0;       // quarter pixels, when a tab tag ends the run
    int fontDepth = 0; // font-stack depth when the run started
};

struct TTextLine
{
    int height = 0;   // pixels, "br" pad included
    int baseline = 0; // quarter pixels
    int anchorX = 0;  // pixels
    float offsetX = 0.0f;
    std::vector<TTextRun> runs;
};

class TTextLayout
{
public:
    // Alignment flags.
    enum
    {
        kCenter = 1,
        kRight = 2,
        kCenterVertical = 4,
        kBottom = 8
    };

    // A laid-out text; a null or empty font name is the built-in font.
    static TTextLayout* Create(const TString& text, int width, int height, int flags, const char* fontName,
                               int fontSize, const TVec4& color);
    static void Delete(TTextLayout* layout);
    ~TTextLayout() = default;
    TTextLayout(const TTextLayout&) = delete;
    TTextLayout& operator=(const TTextLayout&) = delete;

    // Text from outside the game's content (names, replies, file contents)
    // shown as plain text: a backslash before every "<" and "\".
    static TString EscapeMarkup(const TString& text);

    // Each setter lays the text out again only when the value changes.
    void SetText(const TString& text);
    void SetFont(const TString& name);
    void SetFontSize(int size);
    void SetAlignment(int flags);
    void SetColor(const TVec4& color);
    void SetSize(int width, int height);
    // Turns the text about the origin (box pixels); lays out again when fonts
    // or settings changed since the last layout (the lines do not depend on
    // the rotation).
    void SetRotation(float degrees, int originX, int originY);
    void SetOverwriteBlend();
    void SetAccumulateBlend();
    // Window texts draw with the box's top as their reference; text sprites
    // with their own vertical formula, which scales about the box.
    void SetTextSpriteRendering(bool on) { mTextSpriteRendering = on; }

    TString GetText() const { return mText; }
    TString GetFontName() const { return mFontName; }
    int GetFontSize() const { return mFontSize; }
    const TVec4& GetColor() const { return mColor; }
    int GetAlignment() const { return mFlags; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetLineCount() const { return int(mLines.size()); }
    const TTextLine& GetLine(int index) const { return *mLines[size_t(index)]; }
    // The first and last byte of the text that line `index` shows; false for
    // a line that shows none of it.
    bool GetLineBytes(int index, int& first, int& last) const;
    int GetLeft() const { return mLeft; }
    int GetTop() const { return mTop; }
    int GetTextHeight() const { return mTextHeight; }
    float GetYOffset() const { return mYOffset; }
    float GetFirstLine() const { return mFirstLine; }
    // Scroll position in lines; the integer part is the first line drawn.
    void SetFirstLine(float line) { mFirstLine = line; }

    // The scroll position that shows the last lines: the line from which the
    // lines below no longer fit (0 when everything fits).
    int GetMaxFirstLine(float scale, int padding) const;
    void GetBounds(TRect& out, float scale) const;
    // Whether the text lies on one line inside the box.
    bool FitsOneLine() const;
    // Sets the font size to the largest from `size` down to `minimum` at which
    // the text lies on one line inside the box (`minimum` when none does);
    // answers whether it fits.
    bool FitOneLine(int size, int minimum);
    // The link id of the run under the point (box pixels), empty when none.
    TString LinkAt(const TVec2& point, int padding) const;
    // Hovers the link under the point (none: no link); true on a change.
    bool SetHoverLink(const TVec2* point, int padding);
    const TString& GetHoverLink() const { return mHoverLink; }

    // Draws with the box's top-left at the origin. A clip height of all bits
    // set does not clip; lines reaching below the clip height are left out.
    // Without a target the text goes through the renderer, offset by its
    // viewport.
    void Draw(const TVec2& origin, unsigned clipHeight, float scale, int padding, float alpha,
              const std::shared_ptr<TTexture>& target = nullptr);
    void DrawInRect(const TRect& rect, float scale, int padding, float alpha,
                    const std::shared_ptr<TTexture>& target = nullptr);

private:
    TTextLayout();

    struct LineState;
    // A hash of everything a screen drawing's spans are made from.
    uint64_t DrawRecord(const TVec2& origin, unsigned clipHeight, float scale, int padding, float alpha,
                        float display, bool scaled) const;
    void Layout();
    int LayoutLine(const char* text, int length, int pos);
    void StartRun(TTextRun& run, int pos);
    void BreakLine(TTextRun& run, TTextLine& line, LineState& state, int charStart, int charEnd, int& pos);
    void CloseLine(TTextLine& line, LineState& state);
    std::shared_ptr<TTextLine> NewLine();

    TString mText;
    TMarkupState mState;
    int mLeft = 0;
    int mTop = 0;
    int mTextHeight = 0;
    int mWidth = 0;
    int mHeight = 0;
    float mCos = 1.0f, mSin = 0.0f;
    int mRotationX = 0, mRotationY = 0;
    bool mOverwriteBlend = false;
    bool mAccumulateBlend = false;
    std::vector<std::shared_ptr<TTextLine>> mLines;
    std::vector<std::shared_ptr<TTextLine>> mSpareLines; // kept for the next layout
    TString mFontName;
    int mFontSize = 0;
    TVec4 mColor;
    float mFirstLine = 0.0f;
    float mYOffset = 0.0f;
    TString mHoverLink;
    int mFlags = 0;
    bool mTextSpriteRendering = false;

    // Per layout.
    int mAlignOverride = -1;
    TMiniVecFont* mFallback = nullptr;
    bool mFallbackMode = false;
    bool mFontMissingLogged = false;
    // Where this text's spans last fell on the screen, for probes and frames
    // that redraw a part elsewhere.
    TTextMemo mTextMemo;
    // The font and settings generations the lines were laid out at.
    uint64_t mLaidOutFonts = ~uint64_t(0);
    uint64_t mLaidOutSettings = ~uint64_t(0);
};

// Half away from zero and toward zero, held to the int range (NaN gives 0).
int TextRound(double v);
int TextTrunc(double v);
// One character of mark-up text, decoded leniently: a lead byte below 0xC0 is
// the code itself, else it announces 2, 3 or 4 bytes, which are taken without
// checking. Never reads at or past end; *next is the byte after it.
uint32_t DecodeMarkupChar(const char* text, int at, int end, int* next);
