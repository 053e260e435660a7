// anmtool: writes the compact ".anm" form of an ".xml" animation, so tests and
// sample content can hold both forms of the same animation.
//
//   anmtool [-v 1|2] input.xml output.anm
//
// Version 2 (the default) stores each frame's alpha; version 1 stores four
// unused floats after the image size instead, and no alpha. An animation
// whose script is the default one gets no script block: the reader writes
// the same default again.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/assetindex.h"
#include "render/tanimationdata.h"

namespace
{

class TAnmWriter
{
public:
    void Tag(const char* tag) { mOut.append(tag, 4); }
    void Int(int32_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            mOut.push_back(static_cast<char>(u >> (8 * i) & 0xFF));
    }
    void Float(float f)
    {
        int32_t v;
        std::memcpy(&v, &f, sizeof v);
        Int(v);
    }
    void String(const TString& s)
    {
        Int(s.Length());
        mOut.append(s.CStr(), static_cast<size_t>(s.Length()));
    }
    const std::string& Bytes() const { return mOut; }

private:
    std::string mOut;
};

std::string WriteAnm(const TAnimationData& data, int version)
{
    TAnmWriter out;
    out.Tag("ANIM");
    out.Int(0);
    out.Int(version);
    out.String(data.mSequenceName);
    out.String(data.mSource);
    out.Tag("IMGN");
    out.Int(data.mImageRegX);
    out.Int(data.mImageRegY);
    out.Int(data.mImageWidth);
    out.Int(data.mImageHeight);
    if (version == 1)
    {
        for (float f : data.mAnmVersion1Floats)
            out.Float(f);
    }
    out.String(data.mImageName);
    out.String(data.mMaskName);
    out.Tag("FRMS");
    out.Int(data.GetFrameCount());
    for (const TAnimationFrame& frame : data.mFrames)
    {
        for (int32_t v : {frame.mRegX, frame.mRegY, frame.x, frame.y, frame.w, frame.h})
            out.Int(v);
        if (version > 1)
            out.Float(frame.mAlpha);
        for (float f : frame.mTransform)
            out.Float(f);
        out.String(frame.mName);
        out.Int(static_cast<int32_t>(frame.mAnchors.size()));
        for (const TAnimationAnchor& anchor : frame.mAnchors)
        {
            out.Int(anchor.x);
            out.Int(anchor.y);
            out.String(anchor.mName);
        }
    }
    TAnimationData defaults;
    defaults.mFrames.resize(data.mFrames.size());
    defaults.WriteDefaultScript();
    if (!(data.mScriptText == defaults.mScriptText))
    {
        out.Tag("SCRP");
        out.String(data.mScriptText);
    }
    return out.Bytes();
}

int Usage()
{
    std::fprintf(stderr, "usage: anmtool [-v 1|2] input.xml output.anm\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int version = 2;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "-v") == 0)
    {
        version = std::atoi(argv[arg + 1]);
        arg += 2;
    }
    if (argc - arg != 2 || (version != 1 && version != 2))
        return Usage();

    std::ifstream in(argv[arg], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof())
    {
        std::fprintf(stderr, "anmtool: cannot read %s\n", argv[arg]);
        return 1;
    }
    // The engine's reader takes names through the file layer: hand it the
    // bytes as a memory file.
    RegisterMemoryFile("anmtool-input.xml", bytes.data(), bytes.size());
    TAnimationData data;
    data.mName = argv[arg];
    if (bytes.empty() || !ReadAnimationXml("anmtool-input.xml", data))
    {
        std::fprintf(stderr, "anmtool: %s is no complete animation\n", argv[arg]);
        return 1;
    }
    const std::string anm = WriteAnm(data, version);
    std::ofstream out(argv[arg + 1], std::ios::binary);
    out.write(anm.data(), static_cast<std::streamsize>(anm.size()));
    if (!out)
    {
        std::fprintf(stderr, "anmtool: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    return 0;
}
