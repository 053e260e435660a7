#include "base/tstring.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace
{

const char kEmptyText[1] = {0};
const int kMinCapacity = 16;

int ClampCapacity(int64_t n)
{
    return int(std::clamp<int64_t>(n, kMinCapacity, INT_MAX));
}

} // namespace

// ---------------------------------------------------------------------------
// Bodies. The text lives in the same allocation, right after the body, so a
// new string costs one allocation.

TStringBody* TString::NewBody(int capacity)
{
    void* mem = ::operator new(sizeof(TStringBody) + size_t(capacity));
    auto* body = static_cast<TStringBody*>(mem);
    body->text = reinterpret_cast<char*>(body + 1);
    body->refCount = 1;
    body->capacity = capacity;
    return body;
}

void TString::Release(TStringBody* body)
{
    if (body && --body->refCount == 0)
    {
        ::operator delete(body);
    }
}

namespace
{

// A body holding len bytes, the rest of the buffer zero-filled, so a text
// written past its terminator always stays terminated inside the buffer.
void FillBody(TStringBody* body, const char* bytes, int len)
{
    if (len > 0)
    {
        std::memcpy(body->text, bytes, size_t(len));
    }
    std::memset(body->text + len, 0, size_t(body->capacity - len));
}

// The start of a number as the C library reads one: leading blanks, then an
// optional sign, which is reported in negative.
const char* SkipBlanksAndSign(const char* p, bool& negative)
{
    while (std::isspace(static_cast<unsigned char>(*p)))
    {
        ++p;
    }
    negative = *p == '-';
    if (*p == '-' || *p == '+')
    {
        ++p;
    }
    return p;
}

} // namespace

void TString::Unshare()
{
    if (mBody && mBody->refCount > 1)
    {
        int len = Length();
        TStringBody* body = NewBody(len + 1);
        FillBody(body, mBody->text, len);
        --mBody->refCount;
        mBody = body;
    }
}

// ---------------------------------------------------------------------------
// Construction, copying, destruction.

TString::TString(const char* text)
{
    if (!text)
    {
        mBody = NewBody(kMinCapacity);
        FillBody(mBody, nullptr, 0);
        return;
    }
    int len = int(std::strlen(text));
    mBody = NewBody(len + 1);
    FillBody(mBody, text, len);
}

TString::TString(const char* bytes, int len)
{
    if (len < 0 || !bytes)
    {
        len = 0;
    }
    mBody = NewBody(ClampCapacity(int64_t(len) + 1));
    FillBody(mBody, bytes, len);
}

TString::TString(const TString& other) noexcept : mBody(other.mBody)
{
    if (mBody)
    {
        ++mBody->refCount;
    }
}

TString::~TString()
{
    Release(mBody);
}

TString& TString::operator=(const TString& other)
{
    if (this != &other)
    {
        if (other.mBody)
        {
            ++other.mBody->refCount;
        }
        Release(mBody);
        mBody = other.mBody;
    }
    return *this;
}

TString& TString::operator=(TString&& other) noexcept
{
    if (this != &other)
    {
        Release(mBody);
        mBody = other.mBody;
        other.mBody = nullptr;
    }
    return *this;
}

TString& TString::operator=(const char* text)
{
    *this = TString(text);
    return *this;
}

// ---------------------------------------------------------------------------
// Reading.

int TString::Length() const
{
    return mBody ? int(std::strlen(mBody->text)) : 0;
}

const char* TString::CStr() const
{
    return mBody ? mBody->text : kEmptyText;
}

char TString::At(int index) const
{
    return unsigned(index) < unsigned(Length()) ? mBody->text[index] : 0;
}

int TString::ToInt() const
{
    // atoi's reading: blanks, a sign, decimal digits; saturates instead of
    // overflowing.
    bool negative = false;
    const char* p = SkipBlanksAndSign(CStr(), negative);
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        v = std::min<int64_t>(v * 10 + (*p - '0'), int64_t(INT_MAX) + 1);
    }
    v = negative ? -v : std::min<int64_t>(v, INT_MAX);
    return int(v);
}

float TString::ToFloat() const
{
    // atof's reading, independent of the C locale's decimal point.
    bool negative = false;
    const char* p = SkipBlanksAndSign(CStr(), negative);
    const char* end = p + std::strlen(p);
    double v = 0;
    std::from_chars_result r;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        r = std::from_chars(p + 2, end, v, std::chars_format::hex);
        if (r.ec == std::errc::invalid_argument)
        {
            v = 0; // "0x" alone reads as the 0 before the x
            r.ec = std::errc();
        }
    }
    else
    {
        r = std::from_chars(p, end, v, std::chars_format::general);
    }
    if (r.ec == std::errc::result_out_of_range)
    {
        // Too large gives infinity, too small 0, as the C library does.
        const char* e =
            std::find_if(p, r.ptr, [](char c) { return c == 'e' || c == 'E' || c == 'p' || c == 'P'; });
        v = (e != r.ptr && e[1] == '-') ? 0.0 : HUGE_VAL;
    }
    else if (r.ec != std::errc())
    {
        v = 0;
    }
    return float(negative ? -v : v);
}

// ---------------------------------------------------------------------------
// Comparison.

namespace
{

std::atomic<TCollateLoader> gCollateLoader{nullptr};
std::atomic<bool> gCollateResolved{false};
std::atomic<TCollateFunc> gCollate{nullptr};
std::mutex gCollateMutex;

int ByteCompare(const char* a, const char* b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y)
    {
        ++x;
        ++y;
    }
    return *x < *y ? -1 : (*x > *y ? 1 : 0);
}

} // namespace

void SetCollateLoader(TCollateLoader loader)
{
    std::lock_guard<std::mutex> lock(gCollateMutex);
    gCollateLoader = loader;
    gCollate = nullptr;
    gCollateResolved = false;
}

int CollateCompare(const char* a, const char* b)
{
    if (!gCollateResolved.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(gCollateMutex);
        if (!gCollateResolved.load(std::memory_order_relaxed))
        {
            TCollateLoader loader = gCollateLoader;
            gCollate = loader ? loader() : nullptr;
            gCollateResolved.store(true, std::memory_order_release);
        }
    }
    TCollateFunc collate = gCollate.load(std::memory_order_relaxed);
    return collate ? collate(a, b) : ByteCompare(a, b);
}

int TString::Compare(const TString& other) const
{
    if (mBody == other.mBody)
    {
        return 0;
    }
    if (mBody && other.mBody)
    {
        // Only the sign: a module may answer any int, and a truncated value
        // could turn a difference into equality.
        int r = CollateCompare(mBody->text, other.mBody->text);
        return (r > 0) - (r < 0);
    }
    if (!mBody)
    {
        return other.mBody->text[0] ? -1 : 0;
    }
    return mBody->text[0] ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Searching.

int TString::FindChar(char ch, int flags, int start) const
{
    int len = Length();
    if (!mBody || unsigned(start) >= unsigned(len))
    {
        return -1;
    }
    const bool noCase = flags & kNoCase;
    const int want = noCase ? std::toupper(static_cast<unsigned char>(ch)) : static_cast<unsigned char>(ch);
    auto matches = [&](int i)
    {
        int c = static_cast<unsigned char>(mBody->text[i]);
        return (noCase ? std::toupper(c) : c) == want;
    };
    if (!(flags & kReverse))
    {
        for (int i = start; i < len; ++i)
        {
            if (matches(i))
            {
                return i;
            }
        }
    }
    else
    {
        for (int i = len - 1 - start; i >= 0; --i)
        {
            if (matches(i))
            {
                return i;
            }
        }
    }
    return -1;
}

int TString::Find(const char* needle, int flags, int start) const
{
    int len = Length();
    if (!mBody || unsigned(start) >= unsigned(len))
    {
        return -1;
    }
    if (!needle)
    {
        needle = kEmptyText;
    }
    const int n = int(std::strlen(needle));
    const bool noCase = flags & kNoCase;
    const char* text = mBody->text;
    auto matchesAt = [&](int p)
    {
        for (int i = 0; i < n; ++i)
        {
            int a = static_cast<unsigned char>(text[p + i]);
            int b = static_cast<unsigned char>(needle[i]);
            if (noCase ? std::toupper(a) != std::toupper(b) : a != b)
            {
                return false;
            }
        }
        return true;
    };
    if (!(flags & kReverse))
    {
        for (int p = start; p <= len - n; ++p)
        {
            if (p >= len)
            {
                return -1; // a candidate on the terminator ends the search
            }
            if (matchesAt(p))
            {
                return p;
            }
        }
    }
    else
    {
        for (int p = len - n - start; p >= 0; --p)
        {
            if (p >= len)
            {
                return -1;
            }
            if (matchesAt(p))
            {
                return p;
            }
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Building new strings.

TString TString::operator+(const TString& other) const
{
    int a = Length();
    int b = other.Length();
    TString result;
    result.mBody = NewBody(ClampCapacity(int64_t(a) + b + 1));
    FillBody(result.mBody, CStr(), a);
    std::memcpy(result.mBody->text + a, other.CStr(), size_t(b));
    return result;
}

TString TString::operator+(char ch) const
{
    int a = Length();
    TString result;
    result.mBody = NewBody(ClampCapacity(int64_t(a) + 2));
    FillBody(result.mBody, CStr(), a);
    result.mBody->text[a] = ch;
    return result;
}

TString TString::Substr(int pos, int len) const
{
    const int length = Length();
    // Requests beyond the text are cut to "to the end" (the terminator
    // included), so an over-long count cannot allocate without bound; a
    // position outside the text (a negative one too) gives the empty text.
    const bool outside = !mBody || unsigned(pos) >= unsigned(length);
    int64_t toEnd = outside ? 0 : int64_t(length) - pos + 1;
    int64_t n = len < 0 ? toEnd : std::min<int64_t>(len, toEnd);
    TString result;
    result.mBody = NewBody(ClampCapacity(n + 1));
    if (outside || n <= 0)
    {
        FillBody(result.mBody, nullptr, 0);
        return result;
    }
    int copy = int(std::min<int64_t>(n, length - pos));
    FillBody(result.mBody, mBody->text + pos, copy);
    return result;
}

TString TString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TString result = FormatV(format, args);
    va_end(args);
    return result;
}

TString TString::FormatV(const char* format, va_list args)
{
    // One pass into a stack buffer covers nearly every text, and the result
    // is then one exactly sized allocation. The buffer is kept small: a log
    // line is formatted where a refusal is told, on a thread whose stack may
    // be as small as the program's own limit (`ulimit -s`) makes it.
    if (!format)
    {
        return TString();
    }
    char buffer[512];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n >= 0 && n < int(sizeof buffer))
    {
        va_end(again);
        return TString(buffer);
    }
    TString result;
    if (n < 0)
    {
        va_end(again);
        return result; // the format could not be applied (bad conversion)
    }
    result.Reserve(n + 1);
    std::vsnprintf(result.mBody->text, size_t(n) + 1, format, again);
    va_end(again);
    return result;
}

// ---------------------------------------------------------------------------
// Changing in place.

TString& TString::operator+=(const TString& other)
{
    TString keep(other); // other may be this string itself
    return Append(keep.CStr(), keep.Length());
}

TString& TString::operator+=(char ch)
{
    return Append(&ch, 1);
}

TString& TString::Append(const char* bytes, int len)
{
    if (len < 0 || !bytes)
    {
        len = 0;
    }
    int b = int(strnlen(bytes ? bytes : kEmptyText, size_t(len)));
    if (mBody && bytes >= mBody->text && bytes < mBody->text + mBody->capacity)
    {
        TString copy(bytes, b); // the buffer may move below
        return Append(copy.CStr(), b);
    }
    int a = Length();
    int64_t need = int64_t(a) + b + 1;
    // A shared body is never changed in place, whatever room it has: its
    // private copy would hold only the text, so it is made at the size needed.
    if (!mBody || mBody->refCount > 1 || mBody->capacity < need)
    {
        Reserve(int(std::min<int64_t>(need, INT_MAX)));
    }
    std::memcpy(mBody->text + a, bytes, size_t(b));
    mBody->text[a + b] = 0;
    return *this;
}

void TString::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    *this = FormatV(format, args);
    va_end(args);
}

void TString::ToLower()
{
    Unshare();
    if (!mBody)
    {
        return;
    }
    for (char* p = mBody->text; *p; ++p)
    {
        *p = char(std::tolower(static_cast<unsigned char>(*p)));
    }
}

TString& TString::Replace(const char* search, const char* replacement, int flags, int start)
{
    Unshare();
    if (!mBody || !search || !*search)
    {
        return *this; // an empty search text would insert forever
    }
    if (!replacement)
    {
        replacement = kEmptyText;
    }
    // Arguments pointing into this text are copied first: the text moves.
    auto inside = [&](const char* p) { return p >= mBody->text && p < mBody->text + mBody->capacity; };
    TString searchCopy, replacementCopy;
    if (inside(search))
    {
        searchCopy = TString(search);
        search = searchCopy.CStr();
    }
    if (inside(replacement))
    {
        replacementCopy = TString(replacement);
        replacement = replacementCopy.CStr();
    }
    const int searchLen = int(std::strlen(search));
    const int replaceLen = int(std::strlen(replacement));
    const int delta = replaceLen - searchLen;
    for (;;)
    {
        int p = Find(search, flags, start);
        if (p < 0)
        {
            break;
        }
        int len = Length();
        if (delta > 0 && len + delta + 1 > mBody->capacity)
        {
            Reserve(len + delta + 1);
        }
        char* text = mBody->text;
        if (delta != 0)
        {
            std::memmove(text + p + replaceLen, text + p + searchLen, size_t(len - p - searchLen + 1));
        }
        std::memcpy(text + p, replacement, size_t(replaceLen));
        // Inserted text is never searched again: forward, the next search
        // starts behind it; backward (start counts from the end), only text
        // wholly before the match is left to search.
        start = (flags & kReverse) ? Length() - p : p + replaceLen;
        if (!(flags & kAll))
        {
            break;
        }
    }
    return *this;
}

void TString::Erase(int pos, int len)
{
    const int length = Length();
    if (!mBody || unsigned(pos) >= unsigned(length))
    {
        return;
    }
    Unshare();
    if (len < 0 || len > length - pos)
    {
        len = length - pos;
    }
    char* text = mBody->text;
    if (pos + len == length)
    {
        text[pos] = 0;
    }
    else
    {
        std::memmove(text + pos, text + pos + len, size_t(length - pos - len + 1));
    }
}

int TString::WriteAt(int pos, const void* bytes, int n, bool terminate)
{
    if (n < 0 || !bytes)
    {
        n = 0;
    }
    const char* src = static_cast<const char*>(bytes);
    TString copy;
    if (mBody && src >= mBody->text && src < mBody->text + mBody->capacity)
    {
        copy = TString(src, n); // the buffer may move below; all n bytes are kept
        src = copy.mBody->text;
    }
    Unshare();
    if (pos < 0)
    {
        pos = Length();
    }
    const int64_t need = int64_t(pos) + n + 1;
    if (!mBody)
    {
        Reserve(int(std::min<int64_t>(need, INT_MAX)));
    }
    else if (mBody->capacity < need)
    {
        int64_t capacity = mBody->capacity;
        while (capacity < need)
        {
            capacity *= 2;
        }
        Reserve(int(std::min<int64_t>(capacity, INT_MAX)));
    }
    std::memcpy(mBody->text + pos, src, size_t(n));
    if (terminate)
    {
        mBody->text[pos + n] = 0;
    }
    return pos + n;
}

void TString::Reserve(int n)
{
    // Never smaller than the text it keeps.
    const int len = Length();
    TStringBody* body = NewBody(std::max({n, kMinCapacity, len + 1}));
    FillBody(body, CStr(), len);
    Release(mBody);
    mBody = body;
}

// ---------------------------------------------------------------------------
// UTF-8 helpers.

int Utf8CharLength(const char* lead)
{
    unsigned char c = static_cast<unsigned char>(*lead);
    if (c == 0)
    {
        return 0;
    }
    if (c >= 0xF0)
    {
        return 4;
    }
    if (c >= 0xE0)
    {
        return 3;
    }
    if (c >= 0xC0)
    {
        return 2;
    }
    return 1;
}

int Utf8Encode(uint32_t cp, char* out)
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (cp < 0x80)
    {
        o[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800)
    {
        o[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
        o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp <= 0xFFFF)
    {
        if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF)
        {
            return 0;
        }
        o[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
        o[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp > 0x10FFFF)
    {
        return 0;
    }
    o[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
    o[1] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

uint32_t Utf8Decode(const char* bytes)
{
    static const uint32_t kOffsets[5] = {0, 0, 0x3080, 0xE2080, 0x3C82080};
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    int k = Utf8CharLength(bytes);
    if (k == 0 || (k == 1 && b[0] >= 0x80))
    {
        return 0;
    }
    uint32_t v = b[0];
    for (int i = 1; i < k; ++i)
    {
        if (!(b[i] & 0x80))
        {
            return 0;
        }
        v = v * 64 + b[i];
    }
    return v - kOffsets[k];
}

TString Utf8FromCodePoint(uint32_t codePoint)
{
    char buffer[4];
    int n = Utf8Encode(codePoint, buffer);
    return n ? TString(buffer, n) : TString();
}

namespace
{

// The length of the character at p, cut short at a terminator inside it.
int StepLength(const char* p)
{
    int k = Utf8CharLength(p);
    int i = 1;
    while (i < k && p[i])
    {
        ++i;
    }
    return i;
}

} // namespace

int Utf8Length(const char* text)
{
    if (!text)
    {
        return 0;
    }
    int count = 0;
    while (*text)
    {
        int k = Utf8CharLength(text);
        int step = StepLength(text);
        ++count;
        if (step < k)
        {
            break; // a sequence cut short by the end counts once and ends the text
        }
        text += step;
    }
    return count;
}

int Utf8PrevCharLength(unsigned n, const char* text)
{
    unsigned offset = 0;
    int last = 1;
    while (offset < n)
    {
        if (!text[offset])
        {
            return int(last + (n - offset));
        }
        last = StepLength(text + offset);
        offset += unsigned(last);
    }
    return last;
}
