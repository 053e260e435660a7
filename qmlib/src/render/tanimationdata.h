// The description of a frame animation cut from one image, as the ".xml"
// and ".anm" readers fill it: the frames with their rectangles, registration
// points, alpha, optional transforms and named anchors, and the animation
// script's text.
#pragma once

#include <cstdint>
#include <vector>

#include "base/tmatrix.h"
#include "base/tstring.h"

// A named point of a frame, kept for callers.
struct TAnimationAnchor
{
    TString mName;
    int32_t x = 0;
    int32_t y = 0;
};

struct TAnimationFrame
{
    // A first transform value of exactly this means the frame has none.
    static constexpr float kNoTransform = -10000000.0f;

    TString mName;
    int32_t x = 0, y = 0, w = 0, h = 0; // rectangle inside the image
    int32_t mRegX = 0, mRegY = 0;       // from the frame's top-left corner
    std::vector<TAnimationAnchor> mAnchors;
    float mTransform[6] = {kNoTransform, 0, 0, 0, 0, 0}; // a, b, c, d, tx, ty
    float mAlpha = 1.0f;

    bool HasTransform() const { return mTransform[0] != kNoTransform; }
    // Rows (a, b, 0), (c, d, 0), (tx, ty, 1).
    TMat3 GetMatrix() const
    {
        return TMat3(mTransform[0], mTransform[1], 0, mTransform[2], mTransform[3], 0, mTransform[4],
                     mTransform[5], 1);
    }
};

struct TAnimationData
{
    TString mSequenceName; // kept; the engine gives them no meaning
    TString mSource;
    TString mName; // the asset name the animation was asked for by
    TString mImageName;
    TString mMaskName;
    TString mFolder; // the name up to its last "/" or "\", else empty
    TString mScriptText;
    int32_t mLargestWidth = 0, mLargestHeight = 0;
    int32_t mCurrentFrame = 0; // -1 draws nothing
    int32_t mImageRegX = 0, mImageRegY = 0, mImageWidth = 0, mImageHeight = 0;
    // What the ".anm" form carries without meaning: the word after its tag
    // and a version 1 file's four floats.
    int32_t mAnmReserved = 0;
    float mAnmVersion1Floats[4] = {};
    std::vector<TAnimationFrame> mFrames;

    int32_t GetFrameCount() const { return static_cast<int32_t>(mFrames.size()); }
    // Frames of the defaults, the largest size reset.
    void ResetFrames(int count);
    void GrowLargest(const TAnimationFrame& frame);
    // The script an animation without one receives: "DoAnim" plays every
    // frame once, 60 ms per frame.
    void WriteDefaultScript();
};

// The readers. The ".xml" reader logs what is missing with the asset name;
// the ".anm" reader checks every length and count against the file before it
// allocates and logs a damaged file. Both answer false for a failed load,
// keeping what they read before the failure.
bool ReadAnimationXml(const TString& path, TAnimationData& data);
bool ReadAnimationAnm(const TString& path, TAnimationData& data);
// The ".anm" reader over bytes in memory (the file reader's second half).
bool ParseAnimationAnm(const unsigned char* bytes, size_t size, const TString& path, TAnimationData& data);
