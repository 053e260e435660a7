// The engine's small XML reader and writer: a tolerant tokenizer with a
// three-state tag reader that builds a tree of TXmlNode elements (declarations
// and comments kept as pseudo-elements, text words joined by single blanks),
// and a writer that prints such a tree back as indented text. Input comes from
// a file, from text in memory, or from a zlib-compressed "ZXML" block.
#pragma once

#include <string>
#include <vector>

#include "files/tfile.h"
#include "base/tstring.h"

// A byte source for the reader.
class TGetChar
{
public:
    virtual ~TGetChar() = default;
    // Gives a byte back: the byte, or -1 when nothing can be given back.
    virtual int Unget(int byte) = 0;
    // The next byte as 0..255, or -1 at the end.
    virtual int Get() = 0;
    virtual void Rewind() = 0;

    // One UTF-8 character into out (up to 4 bytes): its byte count, 0 at the
    // end. Bytes missing at the end of input are stored as 0xFF.
    int GetUtf8Char(char* out);
    // Gives back the bytes of the last character read, last first.
    void UngetBytes(const char* bytes, int n);

private:
    int mLastConsumed = 0; // bytes the last character really took
};

class TGetCharFile : public TGetChar
{
public:
    explicit TGetCharFile(const TString& name);
    int Unget(int byte) override;
    int Get() override;
    void Rewind() override;
    virtual void Reopen();
    bool IsOpen() const { return mFile.IsOpen(); }
    TFile& GetFile() { return mFile; }

private:
    TString mName;
    TFile mFile;
};

class TGetCharString : public TGetChar
{
public:
    TGetCharString(const char* text, int size) : mText(text), mSize(size) {}
    int Unget(int byte) override;
    int Get() override;
    void Rewind() override { mPosition = 0; }

private:
    const char* mText;
    int mSize;
    int mPosition = 0;
};

class TXmlAttribute
{
public:
    TString mName;
    TString mValue;
    bool mQuoted = false;
};

class TXmlNode
{
public:
    TXmlNode();
    explicit TXmlNode(const TString& name);
    virtual ~TXmlNode();
    TXmlNode(const TXmlNode&) = delete;
    TXmlNode& operator=(const TXmlNode&) = delete;

    // The parser builds the tree only through these four.
    virtual TXmlNode* AddChild(const TString& name);
    virtual void EndElement(const TString& token);
    virtual void AddText(const char* text, int length);
    virtual void AddAttribute(const TString& name, const TString& value, bool quoted);

    // Reading. Each answers false, after a log line, when the input is damaged
    // (a bad "ZXML" block, or nesting deeper than the reader allows); what was
    // read before stays in the tree. A file that cannot be opened answers
    // false without a log line and leaves the node as it was.
    bool ParseFile(const TString& name);
    bool ParseString(const char* text, int length = -1);
    bool ParseCompressed(const char* block, int size);
    bool Parse(TGetChar& source);

    // Tree access.
    TString GetText() const { return mText; }
    TString mName;
    TXmlNode* FindChild(const char* name) const;
    void FirstChild() { mCursor = 0; }
    bool NextChild(TString& name, TXmlNode*& child);
    TString GetAttribute(const char* name, bool* quoted = nullptr) const;
    void SetAttribute(const char* name, const TString& value);
    void SetAttribute(const char* name, int value);
    TXmlNode* AddChild(const char* name) { return AddChild(TString(name)); }
    int GetChildCount() const { return static_cast<int>(mChildren.size()); }
    TXmlNode* GetChild(int i) const { return mChildren[i]; }
    int GetAttributeCount() const { return static_cast<int>(mAttributes.size()); }
    const TXmlAttribute* GetAttributeAt(int i) const { return mAttributes[i]; }

    // Writing.
    TString ToString();
    int Write(TString& out, int position, int indent) const;

    // Deepest element nesting the reader accepts.
    static const int kMaxDepth = 256;

private:
    TXmlNode* ParseElement(TGetChar& source, bool& closing);
    bool ParseContent(TGetChar& source, int depth);

    TString mText;
    int mTextLength = 0;
    int mSizeHint = 4096;
    std::vector<TXmlNode*> mChildren;
    size_t mCursor = 0;
    std::vector<TXmlAttribute*> mAttributes;
    bool mPseudo = false;
};

TString XmlReadToken(TGetChar& source, int& length, bool& quoted, bool& startsWithEntity);
TString XmlEscape(const char* text);
void XmlUnescape(TString& text, int& length, bool* startsWithEntity);

// A "ZXML" block ("ZXML", compressed size, text size, zlib stream) checked
// and inflated: the sizes must fit the block and a sane limit and zlib must
// deliver exactly the text. False, with the reason in why, otherwise.
bool InflateZxml(const char* block, int size, std::string& out, const char*& why);
// Largest text a "ZXML" block may declare.
const unsigned kMaxZxmlTextSize = 64u << 20;
