// TString: the engine's 8-bit, NUL-terminated text, shared between copies and
// copied on write. Copies cost a pointer and a count; a change un-shares first.
// The reference count is a plain integer, so a string and all copies sharing
// its body belong to one thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>

struct TStringBody
{
    char* text;       // the NUL-terminated text (stored right after the body)
    int32_t refCount; // TString values sharing this body
    int32_t capacity; // bytes of the text buffer, terminator included
};

class TString
{
public:
    // Search flags of FindChar, Find and Replace.
    enum
    {
        kNoCase = 1,
        kAll = 2,
        kReverse = 4
    };

    TString() noexcept : mBody(nullptr) {}
    TString(const char* text);
    TString(const char* bytes, int len);
    TString(const TString& other) noexcept;
    TString(TString&& other) noexcept : mBody(other.mBody) { other.mBody = nullptr; }
    ~TString();

    TString& operator=(const TString& other);
    TString& operator=(TString&& other) noexcept;
    TString& operator=(const char* text);

    // Reading.
    int Length() const;
    const char* CStr() const;
    char At(int index) const;
    int ToInt() const;
    float ToFloat() const;
    // Size of the text buffer, terminator included; 0 for the null string.
    int Capacity() const { return mBody ? mBody->capacity : 0; }

    // Negative, 0 or positive, by the collation order (bytes unless a
    // collation module is loaded).
    int Compare(const TString& other) const;
    bool operator==(const TString& other) const { return Compare(other) == 0; }
    bool operator<(const TString& other) const { return Compare(other) < 0; }
    bool operator<=(const TString& other) const { return Compare(other) <= 0; }
    bool operator>=(const TString& other) const { return Compare(other) >= 0; }

    // Searching: an index or -1. With kReverse, start counts from the end.
    int FindChar(char ch, int flags = 0, int start = 0) const;
    int Find(const char* needle, int flags = 0, int start = 0) const;
    int Find(const TString& needle, int flags = 0, int start = 0) const
    {
        return Find(needle.CStr(), flags, start);
    }

    // Building new strings.
    TString operator+(const TString& other) const;
    TString operator+(char ch) const;
    TString Substr(int pos, int len = -1) const;
    static TString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static TString FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

    // Changing in place.
    TString& operator+=(const TString& other);
    TString& operator+=(char ch);
    TString& Append(const char* bytes, int len);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ToLower();
    TString& Replace(const char* search, const char* replacement, int flags = 0, int start = 0);
    TString& Replace(const TString& search, const TString& replacement, int flags = 0, int start = 0)
    {
        return Replace(search.CStr(), replacement.CStr(), flags, start);
    }
    void Erase(int pos, int len = -1);
    int WriteAt(int pos, const void* bytes, int n, bool terminate = true);
    void Reserve(int n);

private:
    static TStringBody* NewBody(int capacity);
    static void Release(TStringBody* body);
    void Unshare();

    TStringBody* mBody;
};

// The engine's ordered string map (settings, asset index, game state).
using TStringMap = std::map<TString, TString>;

// Compares two texts by the collation module when one is loaded, else by
// unsigned bytes (-1, 0, 1). The module is looked for once, on first use.
int CollateCompare(const char* a, const char* b);

// The collation module is found by the platform utilities; they register a
// loader here, which CollateCompare calls once and whose answer it keeps.
// A null answer means byte order. Registering again forgets the kept answer.
using TCollateFunc = int (*)(const char* a, const char* b);
using TCollateLoader = TCollateFunc (*)();
void SetCollateLoader(TCollateLoader loader);

// UTF-8 helpers for single characters.
int Utf8CharLength(const char* lead);
int Utf8Encode(uint32_t codePoint, char* out);
uint32_t Utf8Decode(const char* bytes);
TString Utf8FromCodePoint(uint32_t codePoint);
int Utf8Length(const char* text);
int Utf8PrevCharLength(unsigned n, const char* text);
