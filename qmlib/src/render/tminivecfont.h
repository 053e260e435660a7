// TMiniVecFont: a vector font read from the bytes of a ".mvec" file. It
// answers glyph lookups, per-glyph metrics and the outline program that
// TQmMiniVecDraw rasterises; lengths are font units (file value / 128).
//
// File layout (little-endian): "MVC4", glyph count (u16), 6 unused bytes, then
// one 18-byte directory entry per glyph sorted by code (u32 code, i16 left,
// right, top, bottom, advance, u32 offset of the outline program from the
// start of the file), then the outline programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/tstring.h"

class TMiniVecFont
{
public:
    // Builds the font on a copy of the image. Bad data (wrong magic, a
    // directory longer than the image) gives a font without glyphs.
    TMiniVecFont(const uint8_t* data, size_t size);
    explicit TMiniVecFont(std::vector<uint8_t> data);
    TMiniVecFont(const TMiniVecFont&) = delete;
    TMiniVecFont& operator=(const TMiniVecFont&) = delete;

    // The font for a name as the text layout's font cache makes it: "__DEFAULT"
    // is the built-in image; any other name reads that file, else
    // "fonts/default.mvec", else the built-in image. A file that cannot be
    // read or is damaged gets a log line. Null (and a log line) only when no
    // font could be made. The caller owns the result.
    static TMiniVecFont* Load(const TString& name);
    // The font in the named file alone; null when the file cannot be read,
    // which is logged when asked to report it. A damaged file is logged and
    // still made (it draws nothing).
    static TMiniVecFont* LoadFile(const TString& name, bool report = true);
    // A font on a copy of the built-in image.
    static TMiniVecFont* LoadBuiltin();
    // The built-in image, embedded from the project's default font.
    static const uint8_t* GetBuiltinData(size_t* size);

    int GetGlyphCount() const { return mGlyphCount; }
    // Binary search of the directory's codes: a glyph index or -1.
    int FindGlyph(uint32_t code) const;
    // The glyph's outline program, or null when the index is out of range. A
    // program always ends inside the image: reading past the file's last byte
    // meets end opcodes.
    const uint8_t* GetGlyphData(int index) const;
    float GetGlyphAdvance(int index) const { return Field(index, kAdvance); }
    float GetGlyphLeft(int index) const { return Field(index, kLeft); }
    float GetGlyphRight(int index) const { return Field(index, kRight); }
    // Vertical squeeze that fits the glyph between the line's margins; 1.0
    // when it fits or the index is out of range.
    float GetGlyphScale(int index) const;

    float GetAscent() const { return mAscent; }
    float GetDescent() const { return mDescent; }
    bool IsStroked() const { return mStroked; }
    float GetStrokeWidth() const { return mStrokeWidth; }

private:
    enum
    {
        kHeaderSize = 12,
        kEntrySize = 18,
        kLeft = 4,
        kRight = 6,
        kTop = 8,
        kBottom = 10,
        kAdvance = 12,
        kOffset = 14
    };

    // Why an image cannot be a font; empty when it can.
    static TString Damage(const uint8_t* data, size_t size);
    void Build();
    const uint8_t* Entry(int index) const { return mData.data() + kHeaderSize + kEntrySize * index; }
    int16_t Raw(int index, int field) const;
    float Field(int index, int field) const;

    std::vector<uint8_t> mData; // the image, followed by a pad of end opcodes
    size_t mSize = 0;           // the image's own size
    int32_t mGlyphCount = 0;
    std::vector<uint32_t> mCodes;
    std::vector<float> mScales;
    float mAscent = 0.0f;
    float mDescent = 0.0f;
    bool mStroked = false;
    float mStrokeWidth = 1.0f;
};

// The font's top (true) or bottom margin in font units: a share of the line
// height, ascent plus descent over the body fraction.
float MiniVecMargin(const TMiniVecFont* font, bool top);
// The share of a font's pixel size given to its body, between the margins.
float MiniVecBodyFraction();
