// The compact ".anm" form of an animation, little-endian: "ANIM", a reserved
// word, the version, the sequence strings; "IMGN" with the image's
// registration point, size and names; "FRMS" with the frames; an optional
// "SCRP" with the script text. Strings are a 32-bit byte count and the bytes.
//
// The file is read whole and every string length and every frame and anchor
// count is checked against the bytes left before anything is allocated, so a
// damaged file fails with a log line instead of a huge allocation.
#include "render/tanimationdata.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "files/tfile.h"

namespace
{

// Largest ".anm" file read (a real one is a few kilobytes).
const size_t kMaxAnmFileSize = 16u << 20;

class TAnmReader
{
public:
    TAnmReader(const unsigned char* bytes, size_t size) : mBytes(bytes), mSize(size) {}

    size_t Left() const { return mSize - mPos; }
    bool AtEnd() const { return mPos == mSize; }

    bool Int(int32_t& out)
    {
        uint32_t v;
        if (!Word(v))
            return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    bool Float(float& out)
    {
        uint32_t v;
        if (!Word(v))
            return false;
        std::memcpy(&out, &v, sizeof out);
        return true;
    }
    // A length of 0 or less is the empty string.
    bool String(TString& out)
    {
        int32_t length;
        if (!Int(length))
            return false;
        if (length <= 0)
        {
            out = TString();
            return true;
        }
        if (static_cast<size_t>(length) > Left())
            return Fail("a string runs past the end");
        out = TString(reinterpret_cast<const char*>(mBytes + mPos), length);
        mPos += static_cast<size_t>(length);
        return true;
    }
    // False (without a reason) when the four bytes are something else.
    bool Tag(const char* tag)
    {
        if (Left() < 4)
            return Fail("a tag is cut off");
        if (std::memcmp(mBytes + mPos, tag, 4) != 0)
            return false;
        mPos += 4;
        return true;
    }
    // An optional tag: true only when it is there, nothing consumed otherwise.
    bool OptionalTag(const char* tag)
    {
        if (Left() < 4 || std::memcmp(mBytes + mPos, tag, 4) != 0)
            return false;
        mPos += 4;
        return true;
    }
    // A count of records that each take at least minBytes must fit the rest.
    bool Count(int32_t count, size_t minBytes, const char* what)
    {
        if (count > 0 && static_cast<size_t>(count) > Left() / minBytes)
            return Fail(what);
        return true;
    }
    bool Fail(const char* why)
    {
        if (!mWhy)
            mWhy = why;
        return false;
    }
    const char* Why() const { return mWhy ? mWhy : "it ends too early"; }
    bool Damaged() const { return mWhy != nullptr || mShort; }

private:
    bool Word(uint32_t& out)
    {
        if (Left() < 4)
        {
            mShort = true;
            return false;
        }
        out = uint32_t(mBytes[mPos]) | uint32_t(mBytes[mPos + 1]) << 8 | uint32_t(mBytes[mPos + 2]) << 16 |
              uint32_t(mBytes[mPos + 3]) << 24;
        mPos += 4;
        return true;
    }

    const unsigned char* mBytes;
    size_t mSize;
    size_t mPos = 0;
    const char* mWhy = nullptr;
    bool mShort = false;
};

// Smallest frame record: six ints, the optional alpha, six floats, an empty
// name and an anchor count. Smallest anchor: two ints and an empty name.
size_t MinFrameBytes(int32_t version)
{
    return 4 * (6 + (version > 1 ? 1 : 0) + 6 + 1 + 1);
}
const size_t kMinAnchorBytes = 12;

bool ReadFrame(TAnmReader& in, int32_t version, TAnimationFrame& frame)
{
    if (!in.Int(frame.mRegX) || !in.Int(frame.mRegY) || !in.Int(frame.x) || !in.Int(frame.y) ||
        !in.Int(frame.w) || !in.Int(frame.h))
        return false;
    if (version > 1 && !in.Float(frame.mAlpha))
        return false;
    for (float& value : frame.mTransform)
    {
        if (!in.Float(value))
            return false;
    }
    int32_t anchors;
    if (!in.String(frame.mName) || !in.Int(anchors) ||
        !in.Count(anchors, kMinAnchorBytes, "an anchor count is too large"))
        return false;
    if (anchors > 0)
        frame.mAnchors.assign(static_cast<size_t>(anchors), TAnimationAnchor());
    for (TAnimationAnchor& anchor : frame.mAnchors)
    {
        if (!in.Int(anchor.x) || !in.Int(anchor.y) || !in.String(anchor.mName))
            return false;
    }
    return true;
}

bool Parse(TAnmReader& in, TAnimationData& data)
{
    int32_t version;
    if (!in.Tag("ANIM") || !in.Int(data.mAnmReserved) || !in.Int(version) || !in.String(data.mSequenceName) ||
        !in.String(data.mSource))
        return false;
    if (!in.Tag("IMGN") || !in.Int(data.mImageRegX) || !in.Int(data.mImageRegY) ||
        !in.Int(data.mImageWidth) || !in.Int(data.mImageHeight))
        return false;
    if (version == 1)
    {
        for (float& value : data.mAnmVersion1Floats)
        {
            if (!in.Float(value))
                return false;
        }
    }
    if (!in.String(data.mImageName) || !in.String(data.mMaskName))
        return false;
    int32_t count;
    if (!in.Tag("FRMS") || !in.Int(count) ||
        !in.Count(count, MinFrameBytes(version), "the frame count is too large"))
        return false;
    data.ResetFrames(count > 0 ? count : 0);
    for (TAnimationFrame& frame : data.mFrames)
    {
        if (!ReadFrame(in, version, frame))
            return false;
        data.GrowLargest(frame);
    }
    if (in.OptionalTag("SCRP"))
        return in.String(data.mScriptText);
    data.WriteDefaultScript();
    return true;
}

} // namespace

bool ParseAnimationAnm(const unsigned char* bytes, size_t size, const TString& path, TAnimationData& data)
{
    TAnmReader in(bytes, size);
    if (Parse(in, data))
        return true;
    if (in.Damaged())
        WriteLog("Animation %s is damaged: %s", path.CStr(), in.Why());
    return false;
}

bool ReadAnimationAnm(const TString& path, TAnimationData& data)
{
    TFile* file = FileOpen(path.CStr(), kFileReadBinary);
    if (!file)
        return false;
    // Read straight into the bytes kept, a block at a time, with no block on
    // the stack of a thread that may have little.
    constexpr size_t kBlock = 4096;
    std::vector<unsigned char> bytes;
    bool tooLarge = false;
    for (;;)
    {
        const size_t had = bytes.size();
        bytes.resize(had + kBlock);
        const int n = FileRead(file, bytes.data() + had, static_cast<int>(kBlock));
        bytes.resize(had + static_cast<size_t>(std::max(n, 0)));
        if (n <= 0)
            break;
        if (bytes.size() > kMaxAnmFileSize)
        {
            tooLarge = true;
            break;
        }
    }
    FileClose(file);
    if (tooLarge)
    {
        WriteLog("Animation %s is damaged: the file is too large", path.CStr());
        return false;
    }
    return ParseAnimationAnm(bytes.data(), bytes.size(), path, data);
}
