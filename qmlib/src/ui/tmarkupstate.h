// TMarkupState: the mark-up parser's state while a text is laid out (font
// and alignment stacks, styles, link and outline), and the reading of one tag.
//
// A tag is the text from "<" to the first ">": blanks outside quotes are
// dropped, "=" starts a value and a blank ends it, and everything outside a
// value is lower-cased. Names match as prefixes, tried in a fixed order.
// Attributes are found by name anywhere in the tag, their value between the
// first quotes that follow the name anywhere in the tag; content relies on
// these rules as they stand.
#pragma once

#include <algorithm>
#include <vector>

#include "base/tstring.h"
#include "base/tvec.h"

struct TFontState
{
    TString face;
    int size = 0;
    TVec4 color;
};

// What a tag did, for the layout's part of it.
struct TTagEffect
{
    enum Kind
    {
        kOther, // unknown tags and the pure style tags
        kBreak, // "br" and "/p"
        kCursor,
        kAlign, // the alignment tags and their closers
        kTab
    };
    Kind kind = kOther;
    int pad = 0; // "br" pad in pixels
    int tab = 0; // "tab" pos in pixels
};

class TMarkupState
{
public:
    static constexpr int kStackSize = 32;
    // The tag buffer keeps at most this many characters.
    static constexpr int kTagLength = 128;
    // Font and outline sizes (pixels) from mark-up are held to 0 .. these.
    // Content's texts are 9 to 23 pixels with 2-pixel outlines; a glyph half
    // the screen's height, outlined a tenth as wide, is far beyond any of it.
    // Bigger glyphs show nothing more on the screen but cost the rasteriser
    // seconds per line.
    static constexpr int kMaxFontSize = 300;
    static constexpr int kMaxOutlineSize = 30;

    // The state at the start of a layout, with entry 0 of the font stack set
    // to the layout's own font.
    void Reset(const TString& face, int size, const TVec4& color);

    // The stacks count past their 32 entries (so closers still pair up) but
    // nothing is stored there; reads take the deepest stored entry.
    const TFontState& Font() const { return mFonts[std::min(mFontDepth, kStackSize - 1)]; }
    int GetFontDepth() const { return mFontDepth; }
    void SetFontDepth(int depth) { mFontDepth = depth; }
    int GetAlignment() const { return mAlign[std::min(mAlignDepth, kStackSize - 1)]; }

    bool IsBold() const { return mBold != 0; }
    bool IsItalic() const { return mItalic != 0; }
    bool IsUnderline() const { return mUnderline != 0; }
    const TString& GetLinkId() const { return mLinkId; }
    const TVec4& GetLinkColor() const { return mLinkColor; }
    float GetOutlineSize() const { return mOutlineSize; }
    const TVec4& GetOutlineColor() const { return mOutlineColor; }

    // Reads the tag at text[pos] (a "<") into the buffer (kTagLength + 1
    // chars). False when the text ends before the tag does: the "<" is then
    // an ordinary character.
    static bool ScanTag(const char* text, int length, int pos, char* buffer, int* consumed);
    // Applies a scanned tag to the state.
    TTagEffect ApplyTag(const char* tag);

private:
    // A string equal to the bytes, shared with earlier equal values, so that
    // laying out the same text again allocates nothing.
    const TString& Intern(const char* bytes, int length);
    void PushFont(const char* tag);

    TFontState mFonts[kStackSize];
    int mFontDepth = 0;
    uint8_t mBold = 0, mItalic = 0, mUnderline = 0;
    int mAlign[kStackSize] = {-1};
    int mAlignDepth = 0;
    TString mLinkId;
    TVec4 mLinkColor;
    float mOutlineSize = 0.0f;
    TVec4 mOutlineColor;
    std::vector<TString> mNames;
};

// Attribute helpers, shared with the tests.
// The value of the attribute in a scanned tag; false when it has none.
bool FindMarkupAttribute(const char* tag, const char* name, const char** value, int* length);
// A decimal prefix as the C library reads one (0 without digits), held to the
// int range.
int ParseMarkupInt(const char* text, int length);
// A hexadecimal colour after one optional "#". With rgba the value of exactly
// eight characters carries alpha in its low byte; otherwise the low three
// bytes are red, green and blue and alpha is 1.
TVec4 ParseMarkupColor(const char* text, int length, bool rgba);
