/*
 * Copies a vector font image, pads it with end opcodes and answers lookups from the copy. Both
 * constructors end in Build, which has Damage check the bytes and then fills the code table, the
 * ascent and descent, and the squeeze per glyph, in that order because the later steps read the
 * earlier ones. FindGlyph turns a code into the index that the glyph getters take.
 */
#include "render/tminivecfont.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/log.h"
#include "files/assetindex.h"
#include "files/tfile.h"
#include "render/minivecdefaultfont.h"

namespace
{
constexpr float kTopMargin = 0.15f;
constexpr float kBottomMargin = 0.05f;
constexpr float kFontUnit = 128.0f;
// End opcodes after the image: the longest instruction has 8 operand bytes, so
// a program that runs off the file's end always meets an end opcode.
constexpr size_t kEndPad = 16;
constexpr uint8_t kEndOpcode = 8;

// Built byte by byte, so the address need not be aligned: with 18-byte entries after a 12-byte
// header, the second code sits at offset 30.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A file's bytes, or false when it cannot be read.
bool ReadWholeFile(const TString& name, std::vector<uint8_t>& out)
{
    TFile file;
    if (!file.Open(name, kFileReadBinary))
        return false;
    const int length = file.Length();
    if (length < 0)
        return false;
    out.resize(static_cast<size_t>(length));
    return length == 0 || file.Read(out.data(), length) == length;
}
} // namespace

TMiniVecFont::TMiniVecFont(const uint8_t* data, size_t size)
    : mData(data, data ? data + size : data), mSize(data ? size : 0)
{
    Build();
}

// mSize is read from mData after the move, which works because the class declares mData first.
TMiniVecFont::TMiniVecFont(std::vector<uint8_t> data) : mData(std::move(data)), mSize(mData.size())
{
    Build();
}

TString TMiniVecFont::Damage(const uint8_t* data, size_t size)
{
    // The size is tested first, so the magic and the count are read only from bytes that exist.
    // Two glyphs need at least 12 + 2 * 18 = 48 bytes.
    if (size < kHeaderSize || std::memcmp(data, "MVC4", 4) != 0)
        return "not a vector font file";
    const int count = data[4] | data[5] << 8;
    if (kHeaderSize + size_t(kEntrySize) * count > size)
        return TString::Format("it lists %d glyphs but holds only %u bytes", count, unsigned(size));
    return TString();
}

void TMiniVecFont::Build()
{
    // mSize keeps the size without the pad. The early return below leaves the count at 0, so
    // FindGlyph gives -1 and GetGlyphData null.
    mData.resize(mSize + kEndPad, kEndOpcode);
    if (Damage(mData.data(), mSize).Length() > 0)
        return;
    const int count = mData[4] | mData[5] << 8;
    mGlyphCount = count;
    mCodes.resize(count);
    for (int i = 0; i < count; ++i)
        mCodes[i] = ReadU32(Entry(i));

    const int w = FindGlyph('W');
    // Tops are negative above the baseline: a raw top of -96 is -0.75 units and gives an ascent of
    // 0.75.
    mAscent = w >= 0 ? -Field(w, kTop) : 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (mCodes[i] < 128 && mCodes[i] != '_')
            mDescent = std::max(mDescent, Field(i, kBottom));
    }

    // Glyphs taller than the line between its margins are squeezed to fit.
    const float above = mAscent + MiniVecMargin(this, true);
    // MiniVecMargin reads the ascent and descent, so both must be final by now. With 0.75 and 0.25
    // the line is 1.0 / 0.8 = 1.25, above is 0.75 + 0.1875 = 0.9375, and a glyph reaching 1.875 up
    // gets the scale 0.5.
    const float below = mDescent + MiniVecMargin(this, false);
    mScales.assign(count, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        const float t = above > 0.0f ? -Field(i, kTop) / above : 0.0f;
        const float b = below > 0.0f ? Field(i, kBottom) / below : 0.0f;
        if (t > 1.0f || b > 1.0f)
            mScales[i] = 1.0f / std::max(t, b);
    }
}

TMiniVecFont* TMiniVecFont::Load(const TString& name)
{
    TMiniVecFont* font = name == TString("__DEFAULT") ? nullptr : LoadFile(name);
    // A damaged file still yields a font, so the fallbacks serve only when LoadFile gives null.
    if (!font && name != TString("__DEFAULT"))
        font = LoadFile("fonts/default.mvec", false);
    if (!font)
        font = LoadBuiltin();
    if (!font)
        WriteLog("Font not found: %s", name.CStr());
    return font;
}

TMiniVecFont* TMiniVecFont::LoadFile(const TString& name, bool report)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(name, bytes))
    {
        // Text still shows, but not in the face the screen asked for.
        if (report)
            WriteLog("Font '%s' %s: the default font stands in", name.CStr(),
                     FileExists(name) ? "could not be read" : "not found");
        return nullptr;
    }
    // Such a font is made all the same and draws nothing.
    TString damage = Damage(bytes.data(), bytes.size());
    if (damage.Length() > 0)
        WriteLog("Font '%s' is damaged: %s", name.CStr(), damage.CStr());
    return new (std::nothrow) TMiniVecFont(std::move(bytes));
}

TMiniVecFont* TMiniVecFont::LoadBuiltin()
{
    size_t size = 0;
    const uint8_t* data = GetBuiltinData(&size);
    return new (std::nothrow) TMiniVecFont(data, size);
}

const uint8_t* TMiniVecFont::GetBuiltinData(size_t* size)
{
    *size = qm_minivec_default_font_size;
    return qm_minivec_default_font;
}

int TMiniVecFont::FindGlyph(uint32_t code) const
{
    // Relies on codes in ascending order; of equal codes the first is found.
    const auto it = std::lower_bound(mCodes.begin(), mCodes.end(), code);
    return it != mCodes.end() && *it == code ? int(it - mCodes.begin()) : -1;
}

const uint8_t* TMiniVecFont::GetGlyphData(int index) const
{
    if (index < 0 || index >= mGlyphCount)
        return nullptr;
    // Compared with mSize, not the padded size, so an offset at or past the file's end gives null.
    const uint32_t offset = ReadU32(Entry(index) + kOffset);
    return offset < mSize ? mData.data() + offset : nullptr;
}

int16_t TMiniVecFont::Raw(int index, int field) const
{
    // The index is not checked here but in Field. The cast restores the sign: bytes C0 FF become
    // -64, or -0.5 units.
    const uint8_t* p = Entry(index) + field;
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

float TMiniVecFont::Field(int index, int field) const
{
    if (index < 0 || index >= mGlyphCount)
        return 0.0f;
    return Raw(index, field) / kFontUnit;
}

float TMiniVecFont::GetGlyphScale(int index) const
{
    if (index < 0 || index >= mGlyphCount)
        return 1.0f;
    return mScales[index];
}

float MiniVecMargin(const TMiniVecFont* font, bool top)
{
    if (!font)
        return 0.0f;
    return (top ? kTopMargin : kBottomMargin) * (font->GetAscent() + font->GetDescent()) /
           MiniVecBodyFraction();
}

float MiniVecBodyFraction()
{
    return 1.0f - kTopMargin - kBottomMargin;
}
