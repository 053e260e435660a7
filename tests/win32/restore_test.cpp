// The restore rounds: what a lost cooperative level, a changed mode and a
// working display each lead to.
#include "displayfixture.h"
#include "tests/support/platformaccess.h"

namespace
{
struct RestoreCase
{
    const char* name;
    HRESULT cooperative; // S_OK: the test succeeds
    int times;
    bool active;
    int frames; // frames drawn since the set-up
    bool rebuilt;
    bool valid;
    const char* line; // logged, or null
};

const RestoreCase kCases[] = {
    {"mode changed", DDERR_WRONGMODE, 1, true, 0, true, true, nullptr},
    {"exclusive mode taken back", DDERR_NOEXCLUSIVEMODE, -1, true, 0, true, true,
     "Restore: Test Cooperative level failed. Calling SetDisplay"},
    {"held by another program", DDERR_EXCLUSIVEMODEALREADYSET, -1, true, 0, false, false, nullptr},
    {"other failure waits five rounds", DDERR_GENERIC, -1, true, 0, false, false, nullptr},
    {"inactive", DDERR_GENERIC, -1, false, 0, false, false, nullptr},
    {"working display restores its surfaces", S_OK, 0, true, 3, false, true, nullptr},
    {"fresh display is rebuilt", S_OK, 0, true, 2, true, true,
     "TPlatformData::Restore: Working count too small (2). Calling SetDisplay()"},
};
} // namespace

TEST_F(DisplayTest, RestoreRounds)
{
    REQUIRE_STAND_IN_DEVICES();
    for (const RestoreCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        auto asset = std::make_shared<CountingAsset>();
        mAssets->AddAsset(c.name, asset);
        Display()->SetDisplay(800, 600, false, true, false, false);
        for (int i = 0; i < c.frames; ++i)
        {
            ASSERT_TRUE(Renderer()->BeginDraw(false));
            Renderer()->EndDraw(true);
        }
        const int releasedBefore = asset->mReleased;
        Display()->SetBroken();
        compat::test::SetCooperativeLevelResult(c.cooperative, c.times);
        PlatformState(mPlatformObject).Active() = c.active;

        Display()->Restore();

        PlatformState(mPlatformObject).Active() = true;
        compat::test::SetCooperativeLevelResult(S_OK);
        // The restore's own release, and the set-up's when it rebuilt the display.
        EXPECT_EQ(asset->mReleased - releasedBefore, c.rebuilt ? 2 : 1);
        EXPECT_EQ(Display()->IsDeviceValid(), c.valid);
        EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), c.valid ? "0" : "1");
        if (c.line)
        {
            EXPECT_TRUE(LogHas(c.line));
        }
        EXPECT_FALSE(Display()->GetData()->mInRestore);
        mAssets->RemoveAsset(c.name);
    }
}

// Every set-up, restore and render target gives back what it made: after the
// facade shuts down no DirectDraw object or surface is left.
TEST_F(DisplayTest, SetUpsRestoresAndRenderTargetsLeaveNoSurfacesBehind)
{
    REQUIRE_STAND_IN_DEVICES();
    SetAssetManager(mAssets);
    const int before = compat::test::LiveSurfaceCount();
    {
        SetDisplay(800, 600, false);
        std::shared_ptr<TTexture> target = TTexture::CreateEmpty(64, 32, true);
        ASSERT_TRUE(target);
        for (int mode = 0; mode <= 4; ++mode)
        {
            ASSERT_TRUE(Renderer()->BeginRenderTarget(target, mode));
            ASSERT_TRUE(Renderer()->Begin2d());
            Renderer()->SetTexture(target);
            Renderer()->FillRect(TRect(0, 0, 8, 8), TVec4(1, 0, 0, 1));
            Renderer()->End2d();
            Renderer()->EndRenderTarget();
        }
        Display()->SetDisplay(800, 600, true, false, false, false);
        ASSERT_TRUE(Display()->IsReady());
        ASSERT_TRUE(Renderer()->BeginDraw(false));
        ASSERT_TRUE(Renderer()->Begin2d());
        Renderer()->SetTexture(target);
        Renderer()->End2d();
        Renderer()->EndDraw(true);
        compat::test::LoseAllSurfaces();
        Renderer()->BeginDraw(false);
        Display()->Restore();
        ASSERT_TRUE(Display()->IsReady());
        Display()->SetDisplay(640, 480, false, false, false, false);
        ASSERT_TRUE(Display()->IsReady());
        Renderer()->SetTexture(target);
        Renderer()->SetTexture(nullptr);
    }
    SetAssetManager(nullptr);
    // The platform object may hold surfaces of its own (its cursor images)
    // until it goes, so count after the whole facade has shut down.
    StopPlatform();
    EXPECT_EQ(compat::test::LiveSurfaceCount(), before);
    StartPlatform();
}
