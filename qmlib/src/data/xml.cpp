/*
 * Parses XML-like text into a tree of nodes that own their children and attributes, and writes
 * such a tree back as text. Bytes come from a file or a string through TGetChar, the token reader
 * groups them into words, quoted strings and single signs, and ParseContent turns these into
 * nodes, calling ParseElement for a tag and itself for an element's content. Input that starts
 * with "ZXML" is inflated first and then takes the same path. The reader is lenient: a closing tag
 * ends the innermost open element without its name being compared, and input that just ends closes
 * what is open.
 */
#include "data/xml.h"

#include <cctype>
#include <cstring>

#include <zlib.h>

#include "base/log.h"

namespace
{

bool IsBlank(int c)
{
    return c >= 0 && c < 0x80 && isspace(c);
}

uint32_t ReadU32LE(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// The C library's atoi without its locale: blanks, a sign, decimal digits.
int ReadDecimal(const char* p)
{
    while (*p && isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    unsigned value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10u + unsigned(*p++ - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

// Nodes with these names take no content: ParseElement ends them at their first unquoted ">". A
// comment is matched by its first three characters because its text may follow without a blank, as
// in "!--note".
bool IsPseudoName(const TString& name)
{
    return strcmp(name.CStr(), "?xml") == 0 || strcmp(name.CStr(), "!DOCTYPE") == 0 ||
           strncmp(name.CStr(), "!--", 3) == 0;
}

void AppendBlanks(TString& out, int& position, int n)
{
    static const char kBlanks[] = "                                ";
    while (n > 0)
    {
        int k = n < 32 ? n : 32;
        position = out.WriteAt(position, kBlanks, k);
        n -= k;
    }
}

void AppendText(TString& out, int& position, const char* text)
{
    position = out.WriteAt(position, text, static_cast<int>(strlen(text)));
}

} // namespace

// --- byte sources ---

int TGetChar::GetUtf8Char(char* out)
{
    int c = Get();
    if (c < 0)
    {
        mLastConsumed = 0;
        return 0;
    }
    out[0] = static_cast<char>(c);
    int follow = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    mLastConsumed = 1;
    for (int i = 1; i <= follow; ++i)
    {
        int next = Get();
        if (next >= 0)
            ++mLastConsumed;
        out[i] = static_cast<char>(next < 0 ? 0xFF : next);
    }
    return follow + 1;
}

void TGetChar::UngetBytes(const char* bytes, int n)
{
    // Only bytes really taken from the source go back.
    for (int i = (n < mLastConsumed ? n : mLastConsumed) - 1; i >= 0; --i)
        Unget(static_cast<unsigned char>(bytes[i]));
    mLastConsumed = 0;
}

TGetCharFile::TGetCharFile(const TString& name) : mName(name)
{
    mFile.Open(mName, kFileReadBinary);
}

int TGetCharFile::Unget(int byte)
{
    if (!mFile.IsOpen())
        return -1;
    // Only the position moves and the next Get reads the file's own byte again, so the byte handed
    // back must be the one that stands just before the position.
    mFile.Seek(-1, kSeekCurrent);
    return byte;
}

int TGetCharFile::Get()
{
    return mFile.IsOpen() ? FileGetc(&mFile) : -1;
}

void TGetCharFile::Rewind()
{
    mFile.Seek(0, kSeekStart);
}

void TGetCharFile::Reopen()
{
    mFile.Close();
    mFile.Open(mName, kFileReadBinary);
}

int TGetCharString::Unget(int byte)
{
    if (mPosition <= 0)
        return -1;
    --mPosition;
    return byte;
}

int TGetCharString::Get()
{
    if (mPosition >= mSize)
        return -1;
    // The cast keeps bytes from 0x80 up positive; as negative values they would be taken for the
    // end of the input.
    return static_cast<unsigned char>(mText[mPosition++]);
}

// --- entities and tokens ---

namespace
{

// Decodes the entities of a byte string in place; a decoded "&#0;" stays a
// NUL byte in it. Answers whether anything was decoded.
bool UnescapeBytes(std::string& bytes, bool* startsWithEntity)
{
    if (bytes.find('&') == std::string::npos)
        return false;
    static const struct
    {
        const char* name;
        char ch;
    } kNamed[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    std::string out;
    out.reserve(bytes.size());
    bool any = false;
    size_t i = 0;
    while (i < bytes.size())
    {
        if (bytes[i] != '&')
        {
            out += bytes[i++];
            continue;
        }
        bool decoded = false;
        if (bytes.compare(i + 1, 1, "#") == 0)
        {
            size_t semicolon = bytes.find(';', i + 2);
            if (semicolon != std::string::npos)
            {
                std::string number = bytes.substr(i + 2, semicolon - i - 2);
                // One number gives one byte, not one character, which matches XmlEscape: the UTF-8
                // letter C3 A9 is "&#195;&#169;" both ways.
                out += static_cast<char>(ReadDecimal(number.c_str()));
                i = semicolon + 1;
                decoded = true;
            }
        }
        else
        {
            for (const auto& e : kNamed)
            {
                size_t n = strlen(e.name);
                if (bytes.compare(i + 1, n, e.name) == 0)
                {
                    out += e.ch;
                    i += 1 + n;
                    decoded = true;
                    break;
                }
            }
        }
        // A decoded entity adds one byte, so a size of one here means the very first byte came
        // from it. The flag is only set here, not cleared, so it has to start at false.
        if (decoded && out.size() == 1 && startsWithEntity)
            *startsWithEntity = true;
        any = any || decoded;
        if (!decoded)
            out += bytes[i++];
    }
    // Decoded bytes are not scanned again: "&amp;lt;" comes out as "&lt;".
    bytes.swap(out);
    return any;
}

// One token as bytes (see XmlReadToken).
std::string ReadTokenBytes(TGetChar& source, bool& quoted, bool& startsWithEntity);

} // namespace

// The length is left alone when nothing is decoded, so the caller sets it beforehand, as ReadCell
// does.
void XmlUnescape(TString& text, int& length, bool* startsWithEntity)
{
    std::string bytes(text.CStr(), static_cast<size_t>(text.Length()));
    if (!UnescapeBytes(bytes, startsWithEntity))
        return;
    // A decoded NUL ends the text there, as it would a C string.
    text = TString(bytes.data(), static_cast<int>(bytes.size()));
    length = static_cast<int>(bytes.size());
}

TString XmlEscape(const char* text)
{
    TString out;
    int n = static_cast<int>(strlen(text));
    out.Reserve(2 * n + 1);
    int position = 0;
    for (int i = 0; i < n; ++i)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        const char* named = c == '&'    ? "&amp;"
                            : c == '<'  ? "&lt;"
                            : c == '>'  ? "&gt;"
                            : c == '"'  ? "&quot;"
                            : c == '\'' ? "&apos;"
                                        : nullptr;
        if (named)
            AppendText(out, position, named);
        else if (c < 0x20 || c >= 0x80)
        {
            // Line breaks and tabs are escaped too, so the token reader does not drop them as
            // blanks. The longest form, "&#255;", needs seven bytes with its NUL.
            char buffer[8];
            snprintf(buffer, sizeof buffer, "&#%u;", c);
            AppendText(out, position, buffer);
        }
        else
            position = out.WriteAt(position, &c, 1);
    }
    return out;
}

// Splits the input so that b="1"> gives b, =, 1 and >, with quoted set for the 1. An empty result
// with quoted unset means that the input has ended.
static std::string ReadTokenBytesImpl(TGetChar& source, bool& quoted, bool& startsWithEntity)
{
    quoted = false;
    startsWithEntity = false;
    std::string token;
    token.reserve(256);
    char ch[4];
    int n;
    // Skip blanks.
    do
    {
        n = source.GetUtf8Char(ch);
        if (n == 0)
            return std::string();
    } while (n == 1 && IsBlank(static_cast<unsigned char>(ch[0])));

    if (n == 1 && (ch[0] == '<' || ch[0] == '>' || ch[0] == '='))
        token = ch[0];
    else if (n == 1 && ch[0] == '"')
    {
        quoted = true;
        while ((n = source.GetUtf8Char(ch)) != 0 && !(n == 1 && ch[0] == '"'))
            token.append(ch, n);
    }
    else
    {
        token.append(ch, n);
        int stop = -1;
        while ((n = source.GetUtf8Char(ch)) != 0)
        {
            if (n == 1 &&
                (IsBlank(static_cast<unsigned char>(ch[0])) || ch[0] == '<' || ch[0] == '>' || ch[0] == '='))
            {
                stop = static_cast<unsigned char>(ch[0]);
                source.UngetBytes(ch, 1);
                break;
            }
            token.append(ch, n);
        }
        // 'a/>' reads as a, then /, then >.
        if (stop == '>' && token.size() >= 2 && token.back() == '/')
        {
            // The ">" is back in the source already, so "/" now goes in front of it. The size test
            // keeps a lone "/" as a token; without it the token would become empty and read as the
            // end of the input.
            source.Unget('/');
            token.pop_back();
        }
    }
    // Decoding comes after splitting, so "&lt;" cannot act as a delimiter, and startsWithEntity
    // lets the parser tell it from a real "<".
    UnescapeBytes(token, &startsWithEntity);
    return token;
}

namespace
{
std::string ReadTokenBytes(TGetChar& source, bool& quoted, bool& startsWithEntity)
{
    return ReadTokenBytesImpl(source, quoted, startsWithEntity);
}
} // namespace

TString XmlReadToken(TGetChar& source, int& length, bool& quoted, bool& startsWithEntity)
{
    std::string token = ReadTokenBytes(source, quoted, startsWithEntity);
    length = static_cast<int>(token.size());
    return TString(token.data(), length);
}

// --- the tree ---

TXmlNode::TXmlNode() = default;

TXmlNode::TXmlNode(const TString& name) : mName(name) {}

// Children and attributes belong to the node, so pointers got from AddChild, FindChild or
// NextChild die with it.
TXmlNode::~TXmlNode()
{
    for (TXmlNode* child : mChildren)
        delete child;
    for (TXmlAttribute* attribute : mAttributes)
        delete attribute;
}

TXmlNode* TXmlNode::AddChild(const TString& name)
{
    TXmlNode* child = new TXmlNode(name);
    mChildren.push_back(child);
    return child;
}

// Does nothing here; ParseElement calls it with the "/name" token of a closing tag, or with ">"
// for an element that has no content.
void TXmlNode::EndElement(const TString&) {}

void TXmlNode::AddText(const char* text, int length)
{
    // Unquoted words arrive as separate tokens and are joined by one blank, so runs of blanks and
    // line breaks in the source collapse. Text before and after child elements gathers in the same
    // string.
    if (mTextLength > 0)
        mTextLength = mText.WriteAt(mTextLength, " ", 1);
    mTextLength = mText.WriteAt(mTextLength, text, length);
}

void TXmlNode::AddAttribute(const TString& name, const TString& value, bool quoted)
{
    TXmlAttribute* attribute = new TXmlAttribute;
    attribute->mName = name;
    attribute->mValue = value;
    attribute->mQuoted = quoted;
    mAttributes.push_back(attribute);
}

TXmlNode* TXmlNode::FindChild(const char* name) const
{
    for (TXmlNode* child : mChildren)
        if (strcmp(child->mName.CStr(), name) == 0)
            return child;
    return nullptr;
}

bool TXmlNode::NextChild(TString& name, TXmlNode*& child)
{
    // The cursor is kept in the node, so a call goes on from where the last one stopped; at the
    // end name and child keep their old values.
    if (mCursor >= mChildren.size())
        return false;
    child = mChildren[mCursor++];
    name = child->mName;
    return true;
}

TString TXmlNode::GetAttribute(const char* name, bool* quoted) const
{
    for (const TXmlAttribute* a : mAttributes)
    {
        if (strcmp(a->mName.CStr(), name) == 0)
        {
            if (quoted)
                *quoted = a->mQuoted;
            return a->mValue;
        }
    }
    return TString();
}

void TXmlNode::SetAttribute(const char* name, const TString& value)
{
    for (TXmlAttribute* a : mAttributes)
    {
        if (strcmp(a->mName.CStr(), name) == 0)
        {
            a->mValue = value;
            a->mQuoted = true;
            return;
        }
    }
    AddAttribute(TString(name), value, true);
}

void TXmlNode::SetAttribute(const char* name, int value)
{
    SetAttribute(name, TString::Format("%d", value));
}

// --- parsing ---

TXmlNode* TXmlNode::ParseElement(TGetChar& source, bool& closing)
{
    // The "<" has been read already. The result is the new node whose content is still to be read,
    // or null when there is none: a closing tag, a pseudo element, or one that ends in "/" or "?".
    enum
    {
        kName,
        kAttributes,
        kValue
    } state = kName;
    closing = false;
    TXmlNode* child = nullptr;
    TString pending;
    while (true)
    {
        int length;
        bool quoted, entity;
        TString token = XmlReadToken(source, length, quoted, entity);
        // An empty token is the end of the input, except for a quoted empty value such as a="",
        // which must reach kValue.
        if (length == 0 && !(state == kValue && quoted))
            return child;
        if (!entity && strcmp(token.CStr(), ">") == 0 && !quoted)
        {
            // pending is the last word no "=" has claimed, so it is "/" for an element closed in
            // its own tag and "?" for a declaration.
            if (pending.At(0) == '/' || pending.At(0) == '?' || (child && child->mPseudo))
            {
                EndElement(token);
                return nullptr;
            }
            return child;
        }
        switch (state)
        {
        case kName:
            if (!entity && !quoted && token.At(0) == '/')
            {
                closing = true;
                EndElement(token);
                child = nullptr;
            }
            else
            {
                child = AddChild(token);
                child->mPseudo = IsPseudoName(token);
            }
            state = kAttributes;
            break;
        case kAttributes:
            // A word becomes an attribute only once "=" and a value follow; in a tag with b c="1"
            // only c is stored.
            if (!entity && !quoted && strcmp(token.CStr(), "=") == 0)
                state = kValue;
            else
                pending = token;
            break;
        case kValue:
            if (child)
                child->AddAttribute(pending, token, quoted);
            pending = TString();
            state = kAttributes;
            break;
        }
    }
}

bool TXmlNode::ParseContent(TGetChar& source, int depth)
{
    // A level of elements is a level of recursion, so the limit bounds the stack. The false passes
    // up through the callers and ends the parse, and the nodes built so far stay in the tree.
    if (depth > kMaxDepth)
    {
        WriteLog("XML nesting deeper than %d levels; the rest is not read", kMaxDepth);
        return false;
    }
    while (true)
    {
        bool quoted, entity;
        std::string token = ReadTokenBytes(source, quoted, entity);
        if (token.empty())
            return true;
        if (!entity && !quoted && token == "<")
        {
            bool closing = false;
            TXmlNode* child = ParseElement(source, closing);
            if (child && !child->ParseContent(source, depth + 1))
                return false;
            if (closing)
                return true;
        }
        else
            AddText(token.data(), static_cast<int>(token.size()));
    }
}

bool TXmlNode::Parse(TGetChar& source)
{
    // This node is the container: the document's top element becomes its child.
    return ParseContent(source, 0);
}

bool InflateZxml(const char* block, int size, std::string& out, const char*& why)
{
    out.clear();
    if (size < 12 || memcmp(block, "ZXML", 4) != 0)
    {
        why = "no ZXML header";
        return false;
    }
    // After the four letters come the packed and the plain size, then the zlib stream from byte
    // 12.
    uint32_t packed = ReadU32LE(block + 4), plain = ReadU32LE(block + 8);
    // Subtracting from size, which is at least 12 here, avoids the overflow that adding 12 to
    // packed could cause; of 100 bytes at most 88 can be packed.
    if (packed > static_cast<uint32_t>(size - 12))
    {
        why = "compressed size beyond the data";
        return false;
    }
    // Checked before the resize, so a damaged header cannot ask for a huge buffer.
    if (plain > kMaxZxmlTextSize)
    {
        why = "text size beyond the limit";
        return false;
    }
    out.resize(plain);
    uLongf delivered = plain;
    int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &delivered,
                            reinterpret_cast<const Bytef*>(block + 12), packed);
    if (result != Z_OK || delivered != plain)
    {
        out.clear();
        why = "damaged zlib stream";
        return false;
    }
    return true;
}

bool TXmlNode::ParseCompressed(const char* block, int size)
{
    std::string text;
    const char* why = "";
    if (!InflateZxml(block, size, text, why))
    {
        WriteLog("Damaged compressed XML: %s", why);
        return false;
    }
    TGetCharString source(text.data(), static_cast<int>(text.size()));
    return Parse(source);
}

bool TXmlNode::ParseString(const char* text, int length)
{
    if (!text)
        return true;
    // A compressed block can hold NUL bytes, so it needs its length passed; a negative length
    // measures only to the first NUL.
    if (length < 0)
        length = static_cast<int>(strlen(text));
    if (length >= 4 && memcmp(text, "ZXML", 4) == 0)
        return ParseCompressed(text, length);
    TGetCharString source(text, length);
    return Parse(source);
}

bool TXmlNode::ParseFile(const TString& name)
{
    TGetCharFile source(name);
    if (!source.IsOpen())
        return false;
    char magic[4] = {};
    TFile& file = source.GetFile();
    if (file.Read(magic, 4) == 4 && memcmp(magic, "ZXML", 4) == 0)
    {
        int length = file.Length();
        std::string block(static_cast<size_t>(length), '\0');
        file.Seek(0, kSeekStart);
        if (file.Read(block.data(), length) != length)
        {
            WriteLog("Damaged compressed XML: %s could not be read", name.CStr());
            return false;
        }
        return ParseCompressed(block.data(), length);
    }
    // The look at the first four bytes moved the file position, so plain text must start over.
    source.Rewind();
    return Parse(source);
}

// --- writing ---

int TXmlNode::Write(TString& out, int position, int indent) const
{
    // position runs through the appends and is returned, so a child's output goes on where its
    // parent's stopped, indented by four more blanks.
    AppendBlanks(out, position, indent);
    AppendText(out, position, "<");
    AppendText(out, position, mName.CStr());
    for (const TXmlAttribute* a : mAttributes)
    {
        AppendText(out, position, "\n");
        AppendBlanks(out, position, indent + 4);
        AppendText(out, position, XmlEscape(a->mName.CStr()).CStr());
        AppendText(out, position, "=");
        if (a->mQuoted)
            AppendText(out, position, "\"");
        AppendText(out, position, XmlEscape(a->mValue.CStr()).CStr());
        if (a->mQuoted)
            AppendText(out, position, "\"");
    }
    AppendText(out, position, ">\n");
    // Text is written before the children, wherever it stood among them when read.
    if (mTextLength != 0)
    {
        AppendBlanks(out, position, indent);
        AppendText(out, position, XmlEscape(mText.CStr()).CStr());
        AppendText(out, position, "\n");
    }
    for (const TXmlNode* child : mChildren)
        position = child->Write(out, position, indent + 4);
    AppendBlanks(out, position, indent);
    AppendText(out, position, "</");
    AppendText(out, position, XmlEscape(mName.CStr()).CStr());
    AppendText(out, position, ">\n");
    return position;
}

TString TXmlNode::ToString()
{
    TString out;
    // The hint grows to fit the longest output so far, so a later call reserves that room at once.
    out.Reserve(mSizeHint);
    int length = Write(out, 0, 0);
    if (length > mSizeHint)
        mSizeHint = length + 1;
    return out;
}
