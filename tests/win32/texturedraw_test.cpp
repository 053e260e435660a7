// Software culling of texture draws against the clip rectangle: a draw that
// reaches the device is seen through an injected DrawPrimitive failure.
#include "render/tdrawspec.h"
#include "displayfixture.h"

namespace
{
struct CullCase
{
    TRect viewport;
    // With the viewport at (50, 60), x = 40 lands at screen 90, so the image's right edge at 100
    // touches the clip rectangle; x = 39 ends at 99 and misses it.
    float x, y; // top-left of a 10 x 10 image, in viewport pixels
    bool drawn;
};

// Clip rectangle (100, 100, 200, 200) on the screen; touching edges still draw.
const CullCase kCullCases[] = {
    {{0, 0, 800, 600}, 90, 150, true},   {{0, 0, 800, 600}, 89, 150, false},
    {{0, 0, 800, 600}, 200, 150, true},  {{0, 0, 800, 600}, 201, 150, false},
    {{0, 0, 800, 600}, 150, 90, true},   {{0, 0, 800, 600}, 150, 89, false},
    {{0, 0, 800, 600}, 150, 200, true},  {{0, 0, 800, 600}, 150, 201, false},
    {{50, 60, 400, 400}, 40, 100, true}, {{50, 60, 400, 400}, 39, 100, false},
    {{50, 60, 400, 400}, 100, 30, true}, {{50, 60, 400, 400}, 100, 29, false},
};
} // namespace

TEST_F(DisplayTest, SoftwareCullingSkipsOnlyDrawsWhollyOutsideTheClipRectangle)
{
    REQUIRE_STAND_IN_DEVICES();
    SetAssetManager(mAssets);
    SetDisplay(800, 600, false);
    std::shared_ptr<TTexture> image = TTexture::CreateEmpty(10, 10, false);
    ASSERT_TRUE(image);
    TRenderer* renderer = Renderer();

    for (bool culling : {true, false})
    {
        TPlatform::SetSetting("softwaretextureculling", culling ? "1" : "0");
        for (const CullCase& c : kCullCases)
        {
            SCOPED_TRACE(testing::Message() << "culling " << culling << " viewport left " << c.viewport.left
                                            << " at " << c.x << "," << c.y);
            ASSERT_TRUE(renderer->BeginDraw(false));
            renderer->PushViewport(c.viewport);
            renderer->PushClipRect(TRect(100, 100, 200, 200));
            ASSERT_TRUE(renderer->Begin2d());
            // Armed just before the draw: if the draw issues a DrawPrimitive call, that call fails
            // and mBroken turns true, which is the only trace the test looks for.
            compat::test::FailNext(compat::test::DxCall::DrawPrimitive, DDERR_GENERIC, 1);
            image->Draw(TDrawSpec(TVec2(c.x, c.y), 1.0f, 1.0f, TDrawSpec::kRegPoint));
            const bool reached = Display()->GetData()->mBroken;
            // With the setting off even the rows marked false must reach the device, which shows
            // that the setting, and not something else in the draw path, drops them.
            EXPECT_EQ(reached, c.drawn || !culling);
            // A culled draw never uses up the injected failure, so it is disarmed here, and
            // mBroken is cleared, or this case would spill over into the next one.
            compat::test::FailNext(compat::test::DxCall::DrawPrimitive, S_OK, 0);
            Display()->GetData()->mBroken = false;
            renderer->End2d();
            renderer->PopClipRect();
            renderer->PopViewport();
            renderer->EndDraw(false);
        }
    }
    SetAssetManager(nullptr);
}
