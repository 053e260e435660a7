// The animation files on a platform with its display and task list, with the
// engine clock turned into the manual test clock.
#pragma once

#include "base/tclock.h"
#include "tests/render/animfixture.h"
#include "tests/win32/displayfixture.h"

class AnimationDisplayTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        SetAssetManager(mAssets);
        mFiles.Start();
        SetEngineTimeSource(nullptr);
        SetManualTime(1000);
    }
    void TearDown() override
    {
        mFiles.Stop();
        SetAssetManager(nullptr);
        DisplayTest::TearDown();
    }

    AnimationFiles mFiles;
};
