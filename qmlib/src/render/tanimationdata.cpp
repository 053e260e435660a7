/*
 * Allocates the frame list, tracks the largest frame size and writes the fallback script.
 */
#include "render/tanimationdata.h"

#include <algorithm>

void TAnimationData::ResetFrames(int count)
{
    mFrames.assign(static_cast<size_t>(count), TAnimationFrame());
    // A count of 0 empties the list but leaves the largest size as it was.
    if (count > 0)
    {
        mLargestWidth = 0;
        mLargestHeight = 0;
    }
}

void TAnimationData::GrowLargest(const TAnimationFrame& frame)
{
    mLargestWidth = std::max(mLargestWidth, frame.w);
    mLargestHeight = std::max(mLargestHeight, frame.h);
}

void TAnimationData::WriteDefaultScript()
{
    mScriptText = "function DoAnim()\n    delay(60);\n";
    const int count = GetFrameCount();
    if (count > 0)
    {
        mScriptText += TString("    frames{");
        // Script frames count from 1: three frames give "frames{1,2,3};".
        for (int i = 1; i <= count; ++i)
        {
            if (i > 1)
            {
                mScriptText += ',';
            }
            mScriptText += TString::Format("%d", i);
        }
        mScriptText += TString("};\n");
    }
    mScriptText += TString("end\n");
}
