/*
 * Turns mark-up tags into font, alignment, style, link and outline state for a text layout. Reset
 * comes first, then ScanTag copies each tag in normalised form into a buffer and ApplyTag matches
 * its name, updates the state and returns what the layout itself must do. Attribute values are
 * found as pointers into that buffer and are parsed or interned before the tag is done with. The
 * pool of interned strings is not emptied by Reset, so later layouts reuse it.
 */
#include "ui/tmarkupstate.h"

#include "base/tvalues.h"

#include <climits>
#include <cstring>

namespace
{
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool IsSpace(char c)
{
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Tag names in the order they are tried; the first prefix match wins.
enum TagName
{
    kBr,
    kEndP,
    kLink,
    kEndLink,
    kBold,
    kEndBold,
    kItalic,
    kEndItalic,
    kUnderline,
    kEndUnderline,
    kCursorTag,
    kCenter,
    kLeft,
    kRight,
    kEndCenter,
    kEndLeft,
    kEndRight,
    kFont,
    kEndFont,
    kOutline,
    kEndOutline,
    kTabTag,
    kUnknown
};

// Entries stand in the order of TagName, since the index of a match is cast to it. "br" must
// precede "b", or a line break would match as bold.
const char* const kTagNames[] = {
    "br",     "/p",   "a",     "/a",      "b",     "/b",     "i",    "/i",    "u",       "/u",       "cursor",
    "center", "left", "right", "/center", "/left", "/right", "font", "/font", "outline", "/outline", "tab"};

TagName MatchTag(const char* tag)
{
    // Only the length of the known name is compared, so "<bold>" matches "b" and "<fontsize=..."
    // matches "font" after its blank was dropped.
    const char* name = tag + 1; // after "<"
    for (int i = 0; i < kUnknown; ++i)
    {
        if (std::strncmp(name, kTagNames[i], std::strlen(kTagNames[i])) == 0)
            return TagName(i);
    }
    return kUnknown;
}

int AttributeInt(const char* tag, const char* name, int fallback)
{
    const char* value;
    int length;
    return FindMarkupAttribute(tag, name, &value, &length) ? ParseMarkupInt(value, length) : fallback;
}
} // namespace

// On success the value points into the tag and is not zero-terminated, so it is good only with its
// length and while the buffer is unchanged. On failure the outputs are left untouched.
bool FindMarkupAttribute(const char* tag, const char* name, const char** value, int* length)
{
    const char* at = std::strstr(tag, name);
    if (!at)
        return false;
    at += std::strlen(name);
    // A single quote is looked for only when no double quote follows, here and for the closing
    // quote.
    const char* open = std::strchr(at, '"');
    if (!open)
        open = std::strchr(at, '\'');
    if (!open)
        return false;
    const char* close = std::strchr(open + 1, '"');
    if (!close)
        close = std::strchr(open + 1, '\'');
    if (!close)
        return false;
    *value = open + 1;
    *length = int(close - open - 1);
    return true;
}

int ParseMarkupInt(const char* text, int length)
{
    int i = 0;
    while (i < length && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // The cap at each step keeps a long run of digits from overflowing, and it lies above the int
    // range so the final clamp still sees the excess. "12px" gives 12 and "-7" gives -7.
    long long v = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<long long>(v * 10 + (text[i] - '0'), 1LL << 32);
    v = negative ? -v : v;
    return ClampToInt(v);
}

TVec4 ParseMarkupColor(const char* text, int length, bool rgba)
{
    // The whole value is measured before any prefix is skipped, so a "#" or "0x" counts towards
    // the eight.
    const bool eight = length == 8;
    int i = 0;
    if (i < length && text[i] == '#')
        ++i;
    while (i < length && IsSpace(text[i]))
        ++i;
    // The "0x" is skipped only when a hex digit follows; otherwise the "0" is read as a digit and
    // parsing stops at the "x".
    if (i + 1 < length && text[i] == '0' && LowerAscii(text[i + 1]) == 'x' && i + 2 < length &&
        HexDigit(text[i + 2]) >= 0)
        i += 2;
    // Saturates like the C library's 32-bit reading.
    uint64_t v = 0;
    for (; i < length && HexDigit(text[i]) >= 0; ++i)
        v = std::min<uint64_t>(v * 16 + uint64_t(HexDigit(text[i])), 0xFFFFFFFFu);
    // With rgba, "ff800080" gives red 255, green 128, blue 0, alpha 128; "ff8000" gives the same
    // colour with alpha 255.
    const uint32_t c = uint32_t(v);
    TVec4 out;
    if (rgba && eight)
        out.SetFromBytes(int(c >> 24), int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF));
    else
        out.SetFromBytes(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF), 255);
    return out;
}

void TMarkupState::Reset(const TString& face, int size, const TVec4& color)
{
    mFontDepth = 0;
    mBold = mItalic = mUnderline = 0;
    mAlignDepth = 0;
    // -1 means that no alignment tag is open; the tags store 0 for left, 1 for centre and 2 for
    // right.
    mAlign[0] = -1;
    mLinkId = TString();
    mLinkColor = TVec4();
    mOutlineSize = 0.0f;
    mOutlineColor = TVec4();
    mFonts[0].face = face;
    mFonts[0].size = size;
    mFonts[0].color = color;
}

bool TMarkupState::ScanTag(const char* text, int length, int pos, char* buffer, int* consumed)
{
    // For example, <FONT Size="12"> becomes <fontsize="12"> with 16 characters consumed.
    int kept = 0;
    bool value = false, quoted = false;
    for (int i = pos; i < length; ++i)
    {
        const char c = text[i];
        if (c == '"' || c == '\'')
        {
            quoted = !quoted;
        }
        else if (c == '=')
        {
            value = true;
        }
        else if (c == ' ')
        {
            // A blank inside quotes is kept but still ends the value's case protection: face="Old
            // Face" is stored as face="Old face".
            value = false;
            if (!quoted)
                continue;
        }
        buffer[kept++] = value ? c : LowerAscii(c);
        // A ">" ends the tag even inside quotes. A full buffer ends it too, and consumed then
        // stops at the last character kept.
        if (c == '>' || kept == kTagLength)
        {
            buffer[kept] = 0;
            *consumed = i - pos + 1;
            return true;
        }
    }
    return false;
}

// The reference points into the pool, and a later call may move or clear it, so callers must copy
// the string at once.
const TString& TMarkupState::Intern(const char* bytes, int length)
{
    for (const TString& name : mNames)
    {
        if (name.Length() == length && std::memcmp(name.CStr(), bytes, size_t(length)) == 0)
            return name;
    }
    // Bounded: a text with endless distinct names starts the pool afresh.
    if (mNames.size() >= 64)
        mNames.clear();
    mNames.emplace_back(bytes, length);
    return mNames.back();
}

void TMarkupState::PushFont(const char* tag)
{
    // The depth rises even when nothing can be stored, so each closing tag still takes off one
    // level. A new entry starts as a copy of the one below, and attributes replace only what they
    // name.
    ++mFontDepth;
    if (mFontDepth >= kStackSize)
        return;
    TFontState& font = mFonts[mFontDepth];
    font = mFonts[mFontDepth - 1];
    const char* value;
    int length;
    if (FindMarkupAttribute(tag, "size", &value, &length))
        font.size = std::clamp(ParseMarkupInt(value, length), 0, kMaxFontSize);
    if (FindMarkupAttribute(tag, "color", &value, &length))
        font.color = ParseMarkupColor(value, length, true);
    if (FindMarkupAttribute(tag, "face", &value, &length))
        font.face = Intern(value, length);
}

TTagEffect TMarkupState::ApplyTag(const char* tag)
{
    TTagEffect effect;
    const char* value;
    int length;
    switch (MatchTag(tag))
    {
    case kBr:
        effect.kind = TTagEffect::kBreak;
        effect.pad = AttributeInt(tag, "pad", 0);
        break;
    case kEndP:
        effect.kind = TTagEffect::kBreak;
        break;
    case kLink:
        // A link without an id gets an empty one, and one without a colour takes the current
        // font's.
        mLinkId = FindMarkupAttribute(tag, "id", &value, &length) ? Intern(value, length) : TString();
        if (FindMarkupAttribute(tag, "color", &value, &length))
            mLinkColor = ParseMarkupColor(value, length, false);
        else
            mLinkColor = Font().color;
        break;
    case kEndLink:
        mLinkId = TString();
        mLinkColor = Font().color;
        break;
    case kBold:
    case kEndBold:
        // Styles are switches, not counters: one "</b>" ends bold however many "<b>" came before.
        mBold = MatchTag(tag) == kBold;
        break;
    case kItalic:
    case kEndItalic:
        mItalic = MatchTag(tag) == kItalic;
        break;
    case kUnderline:
    case kEndUnderline:
        mUnderline = MatchTag(tag) == kUnderline;
        break;
    case kCursorTag:
        effect.kind = TTagEffect::kCursor;
        break;
    case kCenter:
    case kLeft:
    case kRight:
        effect.kind = TTagEffect::kAlign;
        ++mAlignDepth;
        if (mAlignDepth < kStackSize)
            mAlign[mAlignDepth] = MatchTag(tag) == kCenter ? 1 : MatchTag(tag) == kLeft ? 0 : 2;
        break;
    case kEndCenter:
    case kEndLeft:
    case kEndRight:
        effect.kind = TTagEffect::kAlign;
        // Any of the three closers takes off the innermost alignment, whichever tag opened it.
        // Stopping at 0 keeps the base entry.
        mAlignDepth = std::max(mAlignDepth - 1, 0);
        break;
    case kFont:
        PushFont(tag);
        break;
    case kEndFont:
        mFontDepth = std::max(mFontDepth - 1, 0);
        break;
    case kOutline:
        // Without a colour attribute the previous outline colour stays, while the size always
        // restarts from 2.
        if (FindMarkupAttribute(tag, "color", &value, &length))
            mOutlineColor = ParseMarkupColor(value, length, false);
        mOutlineSize = 2.0f;
        if (FindMarkupAttribute(tag, "size", &value, &length))
            mOutlineSize = float(std::clamp(ParseMarkupInt(value, length), 0, kMaxOutlineSize));
        break;
    case kEndOutline:
        mOutlineSize = 0.0f;
        mOutlineColor = TVec4();
        break;
    case kTabTag:
        effect.kind = TTagEffect::kTab;
        effect.tab = AttributeInt(tag, "pos", 0);
        break;
    case kUnknown:
        break;
    }
    return effect;
}
