// The display back end on the DirectDraw stand-in, headless: set-up windowed and
// full screen, frames through the facade read back from the back buffer, and the
// injected failures the set-up and restore paths exist for.
#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "compat/window/videointernal.h"
#include "compat/window/winmessages.h"
#include "displayfixture.h"
#include "render/qmminivecdraw.h"
#include "tests/support/platformaccess.h"
#include "ui/ttextlayout.h"

namespace
{
using compat::test::DxCall;

// ARGB of a back-buffer pixel (32-bit displays).
void ExpectRgbNear(uint32_t pixel, int r, int g, int b, int tolerance = 2)
{
    // The shifts pick red, green and blue out of bits 16, 8 and 0; the alpha byte on top is
    // ignored. A tolerance of 0 asks for the exact colour, the default of 2 leaves room for
    // rounding in a blend. The whole pixel is printed in hex when a channel is off.
    EXPECT_NEAR(static_cast<int>(pixel >> 16 & 0xFF), r, tolerance) << std::hex << pixel;
    EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), g, tolerance) << std::hex << pixel;
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), b, tolerance) << std::hex << pixel;
}

// A kind-2 quad as a triangle fan.
void DrawQuad(TRenderer* renderer, float left, float top, float right, float bottom, uint32_t argb)
{
    // The array is zeroed first, so members not set below, such as the texture coordinates, stay
    // 0. It lives until DrawVertices has returned, so the set may refer to it without copying.
    TVertex v[4] = {};
    // The corners run round the rectangle: left top, right top, right bottom, left bottom. A fan
    // from corner 0 then makes the triangles 0-1-2 and 0-2-3, which cover it exactly once. In
    // another order parts would be covered twice, which shows in the blending modes.
    const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i)
    {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = 0.1f;
        v[i].diffuse = argb;
        v[i].specular = 0xFF000000u;
    }
    TVertexSet set;
    set.SetLVertices(v, 4);
    renderer->DrawVertices(TRenderer::kTriangleFan, set);
}

// Counts its runs in an integer owned by the test, since the test gives the task away to
// AddRestoreTask and keeps no pointer to it. That integer has to outlive the last run.
class CountingTask : public TTask
{
public:
    explicit CountingTask(int* runs) : mRuns(runs) {}
    bool Run() override
    {
        ++*mRuns;
        return true;
    }

private:
    int* mRuns;
};

// A global, because the settings hook is a plain function and cannot carry a test's own state. The
// test using it clears it before it installs the hook.
std::vector<std::string> gBrokenValues;
void RecordBroken(const TString& key, const TString& value)
{
    // Other settings may change while the hook is installed; only this key is kept, so the list
    // holds its values in the order they were set.
    if (key == "dxbroken")
        gBrokenValues.push_back(value.CStr());
}

bool HasBox(const std::vector<compat::test::MessageBoxCall>& boxes, const char* start)
{
    // rfind with position 0 can match only at the very start, so this is a prefix test that does
    // not search the rest of the text. An empty list gives false. The list is passed in, so
    // several texts can be looked for in one taken batch.
    for (const auto& box : boxes)
        if (box.text.rfind(start, 0) == 0)
            return true;
    return false;
}
} // namespace

TEST_F(DisplayTest, SetsUpWindowedAndFullScreenAt800x600)
{
    REQUIRE_STAND_IN_DEVICES();
    for (bool fullscreen : {false, true})
    {
        SCOPED_TRACE(fullscreen ? "full screen" : "windowed");
        // Put back to false before each set-up, so that finding it true afterwards proves this
        // set-up dropped the render target and not the round before.
        PlatformState(mPlatformObject).RenderTargetDropped() = false;
        SetDisplay(800, 600, fullscreen);
        TDxDisplayHandler* display = Display();
        EXPECT_TRUE(display->IsReady());
        EXPECT_EQ(display->IsFullscreen(), fullscreen);
        int width = 0, height = 0;
        // Starts as the opposite of the expected answer, so a GetDisplaySize that did not write
        // the flag would be noticed.
        bool full = !fullscreen;
        display->GetDisplaySize(width, height, full);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
        EXPECT_EQ(full, fullscreen);
        EXPECT_TRUE(PlatformState(mPlatformObject).RenderTargetDropped());
        EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), "0");
        EXPECT_GT(TPlatform::GetSetting("monitorfrequency").Length(), 0);
        EXPECT_EQ(display->GetData()->mDisplayDepth, 32);

        // The same request again changes nothing.
        IDirect3DDevice7* device = display->GetData()->mDevice;
        // With the flag cleared and the device pointer kept, a rebuild would show in either: a new
        // device, or the render target dropped again. The false after the mode means the set-up is
        // not forced, so an equal request can be left alone.
        PlatformState(mPlatformObject).RenderTargetDropped() = false;
        display->SetDisplay(800, 600, fullscreen, false, false, false);
        EXPECT_TRUE(display->IsReady());
        EXPECT_EQ(display->GetData()->mDevice, device);
        EXPECT_FALSE(PlatformState(mPlatformObject).RenderTargetDropped());
    }
    EXPECT_TRUE(compat::test::TakeMessageBoxes().empty());
}

TEST_F(DisplayTest, DrawsFillsAndVertexListsInTheFiveBlendModes)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TRenderer* renderer = Renderer();
    ASSERT_TRUE(renderer->BeginDraw(false));
    ASSERT_TRUE(renderer->Begin2d());
    renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0.5f, 0.5f, 0.5f, 1.0f)); // 0x7F grey
    // Each mode gets its own quad, 50 pixels wide at 100 times the mode, so a strip of 50
    // untouched grey pixels stays between neighbours. Mode 2, for example, covers 200 to 250.
    for (int mode = 0; mode < 5; ++mode)
    {
        renderer->SetBlendMode(mode);
        DrawQuad(renderer, 100.0f * mode, 0, 100.0f * mode + 50, 50, 0x7FFF7F3Fu);
    }
    renderer->SetBlendMode(0);
    DrawQuad(renderer, 600, 0, 650, 50, 0x00FFFFFFu); // fully transparent: never written
    renderer->End2d();
    renderer->EndDraw(true);

    // Source (255, 127, 63) with alpha 127 over grey 127.
    const struct
    {
        int r, g, b;
    } expected[5] = {
        {191, 127, 95},  // normal: source alpha over destination
        {255, 127, 63},  // opaque: the diffuse colour exactly
        {254, 190, 158}, // additive
        {0, 64, 95},     // subtractive: destination times one minus source colour
        {127, 63, 31},   // multiplicative
    };
    TDxDisplayHandler* display = Display();
    // Worked for red and green: normal gives 255*127/255 + 127*128/255 = 191 in red; additive
    // scales the source by its alpha too, 127 + 127 = 254; subtractive gives 127*(255-127)/255 =
    // 64 in green; multiplicative gives 127*127/255 = 63. Mode 1 does no arithmetic, so it must
    // match exactly.
    for (int mode = 0; mode < 5; ++mode)
    {
        SCOPED_TRACE(mode);
        ExpectRgbNear(BackPixel(display, 100 * mode + 25, 25), expected[mode].r, expected[mode].g,
                      expected[mode].b, mode == 1 ? 0 : 2);
    }
    // The transparent quad covered x 600 to 650, so its centre must still be the exact grey of the
    // fill. The next pixel, x 75, lies in the gap between the quads of modes 0 and 1.
    ExpectRgbNear(BackPixel(display, 625, 25), 127, 127, 127, 0);
    ExpectRgbNear(BackPixel(display, 75, 25), 127, 127, 127, 0);
    EXPECT_EQ(compat::test::PresentedFrameCount() > 0 || compat::IsHeadless(), true);
}

// A frame the same as the picture on screen is handed over but not shown
// again; a different one is shown.
TEST_F(DisplayTest, AFrameLikeThePictureOnScreenIsNotShownAgain)
{
    REQUIRE_STAND_IN_DEVICES();
    for (bool fullscreen : {false, true})
    {
        SCOPED_TRACE(fullscreen);
        SetDisplay(800, 600, fullscreen);
        TRenderer* renderer = Renderer();
        auto frame = [&](float grey) {
            // A failing ASSERT leaves only this lambda, not the test, and works here because the
            // lambda returns nothing.
            ASSERT_TRUE(renderer->BeginDraw(false));
            renderer->FillRect(TRect(0, 0, 800, 600), TVec4(grey, grey, grey, 1));
            renderer->EndDraw(true);
        };
        frame(0.25f);
        // The counts are compared as differences from this point, so frames presented earlier,
        // such as those of the windowed round, do not matter.
        const compat::PresentCounts first = compat::GetPresentCounts();
        EXPECT_FALSE(renderer->IsFrameUnchanged());
        frame(0.25f);
        compat::PresentCounts now = compat::GetPresentCounts();
        // An equal frame still counts as handed over; only the count of shown frames stands still.
        // Both are looked at, so a frame that was lost altogether would not pass for one left out
        // on purpose.
        EXPECT_EQ(now.handed, first.handed + 1);
        EXPECT_EQ(now.shown, first.shown);
        EXPECT_TRUE(renderer->IsFrameUnchanged());
        frame(0.5f);
        now = compat::GetPresentCounts();
        EXPECT_EQ(now.shown, first.shown + 1);
        EXPECT_FALSE(renderer->IsFrameUnchanged());
        // A frame ended without a present says nothing of the screen.
        ASSERT_TRUE(renderer->BeginDraw(false));
        renderer->EndDraw(false);
        EXPECT_FALSE(renderer->IsFrameUnchanged());
    }
}

// A probe runs a frame's drawing calls without drawing: nothing reaches the
// back buffer or the window, and its signature equals the shown one exactly
// when the calls would draw the picture on screen.
TEST_F(DisplayTest, AProbeDrawsNothingAndTellsWhetherTheFrameIsThePictureOnScreen)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TRenderer* renderer = Renderer();
    std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(16, 16, true);
    ASSERT_TRUE(texture);
    // One frame's calls: a fill, a quad of that colour, the texture.
    auto calls = [&](uint32_t argb) {
        // The frame and the probe share this one lambda, because their signatures can be equal
        // only if they make the same calls with the same values in the same order.
        ASSERT_TRUE(renderer->Begin2d());
        renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0.25f, 0.25f, 0.25f, 1));
        renderer->PushViewport(TRect(100, 100, 300, 300));
        // Windows read the viewport while a probe runs, as in a frame.
        EXPECT_EQ(renderer->GetViewport().left, 100);
        renderer->SetTexture(texture);
        DrawQuad(renderer, 10, 10, 60, 60, argb);
        renderer->PopViewport();
        renderer->End2d();
    };
    auto frame = [&](uint32_t argb) {
        ASSERT_TRUE(renderer->BeginDraw(false));
        calls(argb);
        renderer->EndDraw(true);
    };
    auto probe = [&](uint32_t argb) {
        EXPECT_TRUE(renderer->BeginProbe());
        calls(argb);
        return renderer->EndProbe();
    };
    // Before the first presented frame the signature is 0, and after it something else, so 0 can
    // be told from a picture on screen.
    EXPECT_EQ(renderer->GetShownSignature(), 0u);
    frame(0xFFFF0000u);
    const uint64_t shown = renderer->GetShownSignature();
    EXPECT_NE(shown, 0u);
    const compat::PresentCounts before = compat::GetPresentCounts();
    // The viewport starts at 100,100 and the quad at 10,10 inside it, so 110,110 is the quad's
    // first pixel on the back buffer and would change if a probe drew there.
    const uint32_t pixel = BackPixel(renderer->GetDisplayHandler(), 110, 110);

    EXPECT_EQ(probe(0xFFFF0000u), shown);
    // Another colour, a texture whose pixels changed, a window event.
    EXPECT_NE(probe(0xFF00FF00u), shown);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    // Nothing is written between Lock and Unlock, yet the next probe must differ. Locking for
    // itself counts as a change of the texture; its pixels are not compared.
    ASSERT_TRUE(texture->Lock(pixels, pitch));
    texture->Unlock();
    EXPECT_NE(probe(0xFFFF0000u), shown);
    // Drawing and presenting the same calls once more takes the changed texture into the shown
    // signature, after which a probe of them matches again.
    frame(0xFFFF0000u);
    const uint64_t again = renderer->GetShownSignature();
    EXPECT_EQ(probe(0xFFFF0000u), again);
    compat::ForgetShownFrame();
    EXPECT_NE(probe(0xFFFF0000u), again);

    // The probes drew and presented nothing, and left no state behind.
    const compat::PresentCounts after = compat::GetPresentCounts();
    // The one hand-over allowed is that of the second frame above; each probe in between must
    // leave the count alone.
    EXPECT_EQ(after.handed, before.handed + 1);
    EXPECT_EQ(BackPixel(renderer->GetDisplayHandler(), 110, 110), pixel);
    EXPECT_FALSE(renderer->IsDrawing());
    EXPECT_FALSE(renderer->Is2d());
    EXPECT_EQ(renderer->GetViewport().left, 0);
    // Inside a frame there is no probe.
    ASSERT_TRUE(renderer->BeginDraw(false));
    // The frame is open, so BeginProbe refuses, and EndProbe must not be called for it. The frame
    // itself goes on and is ended as usual.
    EXPECT_FALSE(renderer->BeginProbe());
    renderer->EndDraw(false);
}

// A frame drawn right after a probe that found a change redraws only where
// the probe's calls differ from those on screen, and shows exactly what a
// whole frame of the same calls shows, windowed and full screen (where the
// back buffer holds the picture before last). A text that did not change is
// neither laid into spans by the probe nor by a frame redrawing elsewhere.
TEST_F(DisplayTest, AFrameAfterAProbeRedrawsOnlyTheChangedPartAndShowsWhatAWholeFrameShows)
{
    REQUIRE_STAND_IN_DEVICES();
    // The test compares whole pictures, so the pixels of presented frames have to be kept for
    // LastPresentedFrame to return.
    compat::test::KeepPresentedFrames(true);
    // The label needs the span drawer, and its cache counter is read below, so one is made and
    // calibrated if the platform has none yet.
    if (!mPlatformObject->GetVecDraw())
    {
        PlatformState(mPlatformObject).VecDraw() = std::make_unique<TQmMiniVecDraw>();
        PlatformState(mPlatformObject).VecDraw()->CalibrateOffsets();
    }
    // The layout comes from Create and has to go back through Delete, hence the deleter. It lives
    // across both display modes, so the same layout is drawn in every scene.
    const std::unique_ptr<TTextLayout, void (*)(TTextLayout*)> label(
        TTextLayout::Create("Case file", 200, 40, 0, nullptr, 18, TVec4(1, 1, 1, 1)), TTextLayout::Delete);
    ASSERT_TRUE(label);
    struct Scene
    {
        // What can differ between two scenes: the small square's x inside its viewport, its
        // colour, and the label. All other calls are the same each time and should not enlarge the
        // region redrawn.
        float x;
        uint32_t argb;
        const char* text;
    };
    for (bool fullscreen : {false, true})
    {
        SCOPED_TRACE(fullscreen ? "full screen" : "windowed");
        SetDisplay(800, 600, fullscreen);
        TRenderer* renderer = Renderer();
        TQmMiniVecDraw* spans = mPlatformObject->GetVecDraw();
        ASSERT_TRUE(spans);
        auto calls = [&](const Scene& scene) {
            ASSERT_TRUE(renderer->Begin2d());
            renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0.25f, 0.25f, 0.25f, 1));
            // This quad never changes and lies at y 400 to 500, well below the rest; a region
            // reaching down to it would be larger than needed.
            DrawQuad(renderer, 500, 400, 700, 500, 0xFF2080FFu);
            // Vertices relative to a viewport.
            renderer->PushViewport(TRect(100, 100, 400, 300));
            // With the viewport at 100,100 an x of 10 puts the square at 110 to 160 across and 120
            // to 170 down on the display. The region is later expected in display coordinates, not
            // in those of the viewport.
            DrawQuad(renderer, scene.x, 20, scene.x + 50, 70, scene.argb);
            renderer->PopViewport();
            label->SetText(scene.text);
            label->DrawInRect(TRect(560, 40, 760, 80), 1.0f, 0, 1.0f);
            // Drawn last, over everything: blends with what lies under it.
            renderer->SetBlendMode(2);
            // The band crosses the square, whose rows are 120 to 170, and adds its colour to what
            // is below. If a partial frame drew it over pixels that were not first painted afresh,
            // the colour would be added twice and the pictures would differ.
            DrawQuad(renderer, 0, 120, 800, 160, 0x80406080u);
            renderer->SetBlendMode(0);
            renderer->End2d();
        };
        auto presented = []() {
            int width = 0, height = 0;
            return compat::test::LastPresentedFrame(&width, &height);
        };
        auto whole = [&](const Scene& scene) {
            // A window event: the next frame cannot trust the screen's picture.
            compat::ForgetShownFrame();
            // EXPECT and not ASSERT, since this lambda returns a picture and ASSERT needs a
            // function returning nothing. GetFrameRegion answering false means that the frame is
            // drawn whole.
            EXPECT_TRUE(renderer->BeginDraw(false));
            TRect region;
            EXPECT_FALSE(renderer->GetFrameRegion(&region));
            calls(scene);
            renderer->EndDraw(true);
            return presented();
        };
        whole(Scene{10, 0xFFFF0000u, "Case file"});
        // The scenes follow on from each other: the square moves from 10 to 40, then changes only
        // its colour, then moves by a single pixel while one letter of the label changes.
        const Scene next[] = {{40, 0xFFFF0000u, "Case file"},
                              {40, 0xFF00FF00u, "Case file"},
                              {41, 0xFF00FF00u, "Case filo"}};
        for (const Scene& scene : next)
        {
            SCOPED_TRACE(scene.text);
            // The count of glyph cache lookups tells whether text was laid into spans. It must
            // rise during the probe if the label changed, and stay the same if it did not,
            // although the label is drawn in every scene.
            const size_t glyphsBefore = spans->GetCacheProbes();
            EXPECT_TRUE(renderer->BeginProbe());
            calls(scene);
            EXPECT_NE(renderer->EndProbe(), renderer->GetShownSignature());
            const bool textChanged = std::string(scene.text) != "Case file";
            EXPECT_EQ(spans->GetCacheProbes() > glyphsBefore, textChanged);

            // The frame has to follow its probe directly: the region comes from what the probe
            // found, and ForgetShownFrame in the whole frame would take that basis away.
            ASSERT_TRUE(renderer->BeginDraw(false));
            TRect region;
            ASSERT_TRUE(renderer->GetFrameRegion(&region));
            calls(scene);
            renderer->EndDraw(true);
            // The moved square, old and new place (padded), and the label when it changed.
            EXPECT_LE(region.left, 100 + 10);
            // In the first scene the square goes from 110-160 to 140-190, so the region must reach
            // from 110 or less to 190 or more. Its old place belongs to it, or the old square
            // would stay visible.
            EXPECT_GE(region.right, 100 + int(scene.x) + 50);
            EXPECT_LE(region.top, 120);
            EXPECT_GE(region.bottom, 170);
            // The label starts at x 560, so the region may pass that line only when the text
            // changed. The band runs across the full width but does not change, and so must not
            // stretch the region.
            EXPECT_EQ(region.right > 560, textChanged);
            EXPECT_LT(region.bottom, 400);
            const std::vector<uint32_t> part = presented();
            // The same scene drawn whole gives the picture to compare with, and is also what the
            // next scene's probe is measured against.
            const std::vector<uint32_t> full = whole(scene);
            ASSERT_EQ(part.size(), full.size());
            // The differences are added up and tested once, as a test for each of the 480000
            // pixels could fill the log with failures.
            size_t differing = 0;
            for (size_t i = 0; i < part.size(); ++i)
                differing += part[i] != full[i];
            EXPECT_EQ(differing, 0u);
        }
    }
}

TEST_F(DisplayTest, ProtocolInsideAFrame)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TRenderer* renderer = Renderer();
    ASSERT_TRUE(renderer->BeginDraw(false));
    // A render target cannot be started inside a frame. The refusal comes before the texture
    // matters here, and the frame stays usable for the calls below.
    EXPECT_FALSE(renderer->BeginRenderTarget(nullptr, 0));
    ASSERT_TRUE(renderer->Begin2d());
    EXPECT_FALSE(renderer->Begin2d());
    EXPECT_FALSE(renderer->Begin3d());
    EXPECT_EQ(LogCount("Begin2d called when already in Begin2d state"), 1);
    EXPECT_EQ(LogCount("Begin3d called when already in Begin2d state"), 1);
    // The frame is ended on purpose with the 2D pass still open. EndDraw does not close the pass;
    // the late End2d does, and logs the error.
    renderer->EndDraw(true);
    EXPECT_TRUE(renderer->Is2d());
    renderer->End2d();
    EXPECT_FALSE(renderer->Is2d());
    EXPECT_EQ(LogCount("ERROR: Calling End2d after EndDraw or EndRenderTarget!"), 1);

    // A second frame shows that the wrong order above leaves nothing behind, and that an open 3D
    // pass refuses a 2D one just as the other way round.
    ASSERT_TRUE(renderer->BeginDraw(false));
    ASSERT_TRUE(renderer->Begin3d());
    EXPECT_FALSE(renderer->Begin2d());
    EXPECT_EQ(LogCount("Begin2d called when already in Begin3d state"), 1);
    renderer->End3d();
    renderer->EndDraw(true);
}

TEST_F(DisplayTest, FillOutsideAFrameIsMovedByTheViewportAndCutToIt)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TRenderer* renderer = Renderer();
    renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0, 0, 0, 1));
    renderer->PushViewport(TRect(100, 50, 105, 400));
    // The viewport is only 5 pixels wide. The fill moves to 100-110 across and 50-60 down and is
    // cut at 105, so 104,59 is the last red pixel and 105,50 and 100,60 are black. Right and
    // bottom edges do not belong to a rectangle.
    renderer->FillRect(TRect(0, 0, 10, 10), TVec4(1, 0, 0, 1));
    renderer->PopViewport();
    TDxDisplayHandler* display = Display();
    ExpectRgbNear(BackPixel(display, 100, 50), 255, 0, 0, 0);
    ExpectRgbNear(BackPixel(display, 104, 59), 255, 0, 0, 0);
    ExpectRgbNear(BackPixel(display, 105, 50), 0, 0, 0, 0); // cut at the viewport's right edge
    ExpectRgbNear(BackPixel(display, 100, 60), 0, 0, 0, 0);
    ExpectRgbNear(BackPixel(display, 0, 0), 0, 0, 0, 0);
}

// Inside a frame a fill that misses the viewport draws nothing, on either side.
TEST_F(DisplayTest, FillInsideAFrameOutsideTheViewportDrawsNothing)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TRenderer* renderer = Renderer();
    renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0, 0, 0, 1));
    ASSERT_TRUE(renderer->BeginDraw(false));
    renderer->PushViewport(TRect(100, 50, 200, 150));
    ASSERT_TRUE(renderer->Begin2d());
    // Moved by 100,50 the first three fills land at x 250, at x 50 and at y 170: right of, left of
    // and below the viewport of 100-200 by 50-150. The white one lands inside, at 110-120 by
    // 60-70.
    renderer->FillRect(TRect(150, 0, 160, 10), TVec4(1, 0, 0, 1));
    renderer->FillRect(TRect(-50, 0, -40, 10), TVec4(0, 1, 0, 1));
    renderer->FillRect(TRect(0, 120, 10, 130), TVec4(0, 0, 1, 1));
    renderer->FillRect(TRect(10, 10, 20, 20), TVec4(1, 1, 1, 1));
    renderer->End2d();
    renderer->PopViewport();
    renderer->EndDraw(false);
    TDxDisplayHandler* display = Display();
    // Every fifth pixel is enough, since each fill is 10 pixels wide and high and no stray one
    // could slip between the samples. The alpha byte is masked off because only the colour
    // matters.
    for (int y = 0; y < 600; y += 5)
        for (int x = 0; x < 800; x += 5)
        {
            const bool inside = x >= 110 && x < 120 && y >= 60 && y < 70;
            const uint32_t pixel = BackPixel(display, x, y) & 0xFFFFFF;
            EXPECT_EQ(pixel, inside ? 0xFFFFFFu : 0u) << x << "," << y;
        }
}

TEST_F(DisplayTest, IndexedDrawsThroughTheIdentityListOnBrokenDrivers)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TPlatform::SetSetting("brokenindexedverts", "1");
    TRenderer* renderer = Renderer();
    ASSERT_TRUE(renderer->BeginDraw(false));
    ASSERT_TRUE(renderer->Begin2d());
    TVertex v[5] = {};
    // The positions stay zero, so the fan covers no area. Only the index list that the draw leaves
    // behind is of interest.
    for (TVertex& vertex : v)
        vertex.diffuse = 0xFFFFFFFFu;
    renderer->DrawVertices(TRenderer::kTriangleFan, TVertexSet(2, v, 5));
    renderer->End2d();
    renderer->EndDraw(true);
    TPlatformData* data = Display()->GetData();
    ASSERT_NE(data->mIdentityIndices, nullptr);
    // Five vertices leave a list of eight entries. All of them have to be filled, each with its
    // own position, as a later draw may use the list without building it again.
    EXPECT_EQ(data->mIdentityIndexCount, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(data->mIdentityIndices[i], i);
}

// On drivers whose indexed draws are expanded into plain lists, an index past
// the vertices draws nothing, as the device itself answers such a draw.
TEST_F(DisplayTest, ExpandedIndexedDrawWithABadIndexDrawsNothing)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    Display()->mExpandIndexedDraws = true;
    TRenderer* renderer = Renderer();
    TVertex v[3] = {};
    const float corners[3][2] = {{10, 10}, {60, 10}, {10, 60}};
    for (int i = 0; i < 3; ++i)
    {
        v[i].x = corners[i][0];
        v[i].y = corners[i][1];
        // These vertices are already in screen coordinates, where rhw is the reciprocal of the
        // homogeneous w; 1 leaves the positions without perspective.
        v[i].rhw = 1.0f;
        v[i].diffuse = 0xFFFFFFFFu;
    }
    struct Case
    {
        std::vector<uint16_t> indices;
        bool drawn;
    } cases[] = {
        {{0, 1, 2}, true},
        {{0, 1, 3}, false},
        {{0, 65535, 2}, false},
        {{2, 1, 0, 0, 1, 40000}, false},
    };
    // With three vertices the valid indices are 0 to 2. The bad rows try the first one past the
    // end, the largest 16-bit value, and a second triangle with 40000 after a first one that is
    // fine: then the first is not drawn either.
    for (const Case& c : cases)
    {
        // Black again for each row, so the white triangle of the row before cannot be taken for
        // this one's.
        renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0, 0, 0, 1));
        ASSERT_TRUE(renderer->BeginDraw(false));
        ASSERT_TRUE(renderer->Begin2d());
        renderer->DrawIndexedVertices(TRenderer::kTriangleList, TVertexSet(TVertexSet::kTLVertices, v, 3),
                                      c.indices.data(), static_cast<int>(c.indices.size()));
        renderer->End2d();
        renderer->EndDraw(false);
        const int white = c.drawn ? 255 : 0;
        // The point 15,15 lies inside the triangle 10,10 - 60,10 - 10,60, since its coordinates
        // add up to 30 and the slanted edge runs where they add up to 70.
        ExpectRgbNear(BackPixel(Display(), 15, 15), white, white, white, 0);
    }
    Display()->mExpandIndexedDraws = false;
}

TEST_F(DisplayTest, ViewportOutsideTheDisplayIsClampedNotRejected)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    // The rectangle lies wholly right of and below the 800x600 display. It is clamped to the last
    // pixel, 799,599, with a size of 1x1, so the device still gets a viewport of some size. The
    // values are read from the device, not from the renderer's own record.
    Renderer()->PushViewport(TRect(900, 700, 1000, 800));
    EXPECT_FALSE(LogHas("Bad viewport"));
    D3DVIEWPORT7 viewport = {};
    Display()->GetData()->mDevice->GetViewport(&viewport);
    EXPECT_EQ(viewport.dwX, 799u);
    EXPECT_EQ(viewport.dwY, 599u);
    EXPECT_EQ(viewport.dwWidth, 1u);
    EXPECT_EQ(viewport.dwHeight, 1u);
    Renderer()->PopViewport();
}

TEST_F(DisplayTest, SurfaceLostMidFrameIsMarkedBrokenAndRestored)
{
    REQUIRE_STAND_IN_DEVICES();
    auto asset = std::make_shared<CountingAsset>();
    mAssets->AddAsset("counting", asset);
    SetDisplay(800, 600, false);
    EXPECT_EQ(asset->mReleased, 1);
    EXPECT_EQ(asset->mRestored, 1);
    int restoreRuns = 0;
    // Added after the set-up, so that only the restore provoked below can run it.
    mPlatform->AddRestoreTask(new CountingTask(&restoreRuns));
    TRenderer* renderer = Renderer();
    // Frames that worked count when surfaces are lost: the test after this one draws a single
    // frame before the loss, and Restore finds that count of 1 too small and sets the display up
    // anew.
    for (int frame = 0; frame < 3; ++frame)
    {
        ASSERT_TRUE(renderer->BeginDraw(false));
        renderer->EndDraw(true);
    }

    // The hook goes in after the set-up and comes out before the results are read, so the list
    // holds only what this one loss set.
    gBrokenValues.clear();
    TPlatform::SetSettingChangedHook(RecordBroken);
    ASSERT_TRUE(renderer->BeginDraw(false));
    ASSERT_TRUE(renderer->Begin2d());
    // Both are needed: the first call makes the surfaces truly lost, so that there is something to
    // restore, and the second makes the next draw report it. The display is marked broken at once,
    // in the middle of the frame.
    compat::test::LoseAllSurfaces();
    compat::test::FailNext(DxCall::DrawPrimitive, DDERR_SURFACELOST);
    DrawQuad(renderer, 0, 0, 10, 10, 0xFFFFFFFFu);
    EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), "1");
    renderer->End2d();
    // The restore happens before EndDraw returns: dxbroken goes from 1 to 0, the task runs once,
    // and the asset is released and restored a second time after the first round at set-up.
    renderer->EndDraw(true);
    TPlatform::SetSettingChangedHook(nullptr);

    EXPECT_TRUE(LogHas("TPlatform::EndDraw: DDERR_SURFACELOST on UpdateFrame or EndScene"));
    EXPECT_EQ(gBrokenValues, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(restoreRuns, 1);
    EXPECT_EQ(asset->mReleased, 2);
    EXPECT_EQ(asset->mRestored, 2);
    EXPECT_TRUE(Display()->IsDeviceValid());
    ASSERT_TRUE(renderer->BeginDraw(false));
    renderer->EndDraw(true);
}

TEST_F(DisplayTest, SurfacesLostAgainSoonAfterARestoreRebuildTheDisplay)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TRenderer* renderer = Renderer();
    ASSERT_TRUE(renderer->BeginDraw(false));
    renderer->EndDraw(true);

    compat::test::LoseAllSurfaces();
    EXPECT_FALSE(renderer->BeginDraw(false)); // the lost front buffer marks the display broken
    EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), "1");
    // BeginDraw returned false, so there is no EndDraw here to start the restore and the test asks
    // for it itself. One frame had worked since the set-up, which is the 1 in the logged message.
    Display()->Restore();
    EXPECT_TRUE(LogHas("TPlatformData::Restore: Working count too small (1). Calling SetDisplay()"));
    EXPECT_TRUE(Display()->IsReady());
    EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), "0");
    EXPECT_TRUE(renderer->BeginDraw(false));
    renderer->EndDraw(true);
}

TEST_F(DisplayTest, RestoreWaitsWhileAnotherProgramHoldsTheDisplay)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    Display()->SetBroken();
    // While the cooperative level answers that another program has exclusive mode, Restore must
    // change nothing: the display stays broken for a later call, and no new set-up is tried.
    compat::test::SetCooperativeLevelResult(DDERR_EXCLUSIVEMODEALREADYSET);
    Display()->Restore();
    EXPECT_FALSE(Display()->IsReady());
    EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), "1");
    EXPECT_FALSE(LogHas("Calling SetDisplay"));
}

TEST_F(DisplayTest, FailingFullScreenFallsBackToWindowed)
{
    REQUIRE_STAND_IN_DEVICES();
    // The count of 100 is meant to outlast all the attempts at a full-screen mode, so that the
    // set-up really has to fall back to a window. The device works otherwise, so the window
    // succeeds.
    compat::test::FailNext(DxCall::SetDisplayMode, DDERR_GENERIC, 100);
    SetDisplay(800, 600, true);
    EXPECT_TRUE(Display()->IsReady());
    EXPECT_FALSE(Display()->IsFullscreen());
    EXPECT_TRUE(LogHas("Failed to create screen at 32 bpp."));
    EXPECT_TRUE(LogHas("Failed to create a DirectDraw device after trying all GUIDs"));
    const auto boxes = compat::test::TakeMessageBoxes();
    EXPECT_TRUE(HasBox(boxes, "Sorry, but this product isn't compatible with your display."));
    EXPECT_TRUE(HasBox(boxes, "Failed to initialize full screen mode. Your video card is not supported."));
    // The fall-back flag is down again once the window is up, even though a fall-back was needed
    // to get there.
    EXPECT_FALSE(Display()->GetData()->mFallbackActive);
}

TEST_F(DisplayTest, AFailedFallBackQuits)
{
    REQUIRE_STAND_IN_DEVICES();
    // The limit holds for both modes: the window fails, the fall-back to full screen fails for the
    // same reason, and the chain ends. The two boxes mark these two stages.
    compat::test::SetMaxTextureSize(512);
    SetDisplay(800, 600, false);
    EXPECT_TRUE(LogHas("TDXContext::Create - context does not support 1024x1024 textures! Failing!"));
    EXPECT_TRUE(LogHas("ERROR FALLBACK FAILED"));
    const auto boxes = compat::test::TakeMessageBoxes();
    EXPECT_TRUE(HasBox(boxes, "Failed to initialize windowed mode. Trying full screen."));
    EXPECT_TRUE(HasBox(boxes, "Failed to initialize window. Please try running the game again."));
    int code = -1;
    EXPECT_TRUE(compat::TakeQuitRequest(&code));
    EXPECT_NE(code, 0); // a failure, which the game's exit status tells
    EXPECT_TRUE(Display()->GetData()->mFatal);
    EXPECT_FALSE(Display()->IsReady());
}

// Surfaces the system refused memory for are the program's own memory limit
// reached, not a video card the game cannot use: once the fall-back chain
// has failed too, the refusal goes on to whoever answers it (the game names
// the limit), leaving no lock or set-up behind, and no box blames the card.
TEST_F(DisplayTest, DisplayRefusedMemoryEndsAsTheMemoryRefusal)
{
    REQUIRE_STAND_IN_DEVICES();
    const struct
    {
        const char* name;
        bool fullscreen;      // the mode asked for first
        int refusedSurfaces;  // surfaces whose pixels the host refuses
        bool fullscreenFails; // full screen fails for another cause as well
    } cases[] = {
        {"every surface of both modes refused", true, 1000, false},
        {"the window refused, full screen failing for another cause", false, 1, true},
    };
    // The log keeps the lines of earlier rows, so the expected count goes up by one with each row.
    int fallBacksFailed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        compat::test::Reset();
        compat::test::SetForegroundWindow(mWindow);
        // The row before left the display after a failed fall-back, so the flag is cleared to let
        // this row start its own chain.
        Display()->GetData()->mFallbackActive = false;
        compat::test::RefuseSurfaceMemory(c.refusedSurfaces);
        if (c.fullscreenFails)
            compat::test::FailNext(DxCall::SetDisplayMode, DDERR_GENERIC, 100);
        // Forced, as a restore asks: the mode is the one the row before left.
        EXPECT_THROW(Display()->SetDisplay(800, 600, c.fullscreen, true, false, false), std::bad_alloc);

        EXPECT_EQ(LogCount("ERROR FALLBACK FAILED"), ++fallBacksFailed);
        for (const auto& box : compat::test::TakeMessageBoxes())
        {
            EXPECT_EQ(box.text.find("video card"), std::string::npos) << box.text;
            // When full screen fails for another cause, the box about the display is justified and
            // allowed. Where memory was the only cause it must not appear.
            if (!c.fullscreenFails)
                EXPECT_EQ(box.text.find("compatible with your display"), std::string::npos) << box.text;
        }
        int code = -1;
        // The refusal leaves as an exception for the caller to answer, so no quit may have been
        // requested besides. The progress flags must be down although the exception cut the set-up
        // short, or later set-ups would be taken for nested ones.
        EXPECT_FALSE(compat::TakeQuitRequest(&code));
        TPlatformData* d = Display()->GetData();
        EXPECT_TRUE(d->mFatal);
        EXPECT_FALSE(d->mInSetDisplay);
        EXPECT_FALSE(d->mInFallBack);
        EXPECT_FALSE(Display()->IsReady());
        // The cursor thread can draw again.
        bool mouseFree = false;
        // Another thread tries the lock, because a lock still held by this thread might be granted
        // to it once more and so go unnoticed. The thread that took it also gives it back, and
        // join makes sure the result is there before it is read.
        std::thread(
            [&]
            {
                mouseFree = Display()->GetContext()->LockMouse(0);
                if (mouseFree)
                    Display()->GetContext()->UnlockMouse();
            })
            .join();
        EXPECT_TRUE(mouseFree);
        // A later set-up (here a restore's, as the main loop asks for one)
        // answers the same.
        compat::test::Reset();
        // No refusal is injected after the reset, so the exception now comes from what the display
        // remembers of the failure. Those two flags are cleared at the end of the row, or the next
        // row would get its answer from this one.
        EXPECT_THROW(Display()->Restore(), std::bad_alloc);
        EXPECT_FALSE(d->mInRestore);
        EXPECT_FALSE(d->mInSetDisplay);
        d->mFatal = d->mFatalForMemory = false;
    }
}

TEST_F(DisplayTest, AFailingAntialiasingHintIsDropped)
{
    REQUIRE_STAND_IN_DEVICES();
    Renderer()->SetRenderOption("hint_antialias", "1");
    Renderer()->SetRenderOption("antialias", "1");
    // Only one surface creation fails. The attempt with antialiasing is used up by it, and the
    // next one, without, succeeds; both options are then 0, so later set-ups do not ask for it
    // again.
    compat::test::FailNext(DxCall::CreateSurface, DDERR_GENERIC, 1);
    SetDisplay(800, 600, false);
    EXPECT_TRUE(Display()->IsReady());
    EXPECT_STREQ(Renderer()->GetRenderOption("antialias").CStr(), "0");
    EXPECT_STREQ(Renderer()->GetRenderOption("hint_antialias").CStr(), "0");
}

TEST_F(DisplayTest, DriverDescriptionsSwitchOnIndexedDrawEmulation)
{
    REQUIRE_STAND_IN_DEVICES();
    const struct
    {
        const char* description;
        bool broken;
    } cases[] = {
        {"Intel(R) 82945G Express Chipset Family", true},
        {"Mobile Intel(R) 4 Series Express Chipset Family", true},
        {"Intel(R) GMA 965 Graphics", true},
        {"Intel(R) G 965", false},
        {"Intel(R) HD Graphics", false},
        {"Other 82945", false},
    };
    // The rows that stay false show that neither the maker's name alone nor a chip number alone is
    // enough to switch the emulation on.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        // Written back before each row, since a set-up that found a broken driver leaves 1 behind.
        // The forced set-up below is needed as well: without it the equal mode would be left alone
        // and the new description never read.
        TPlatform::SetSetting("brokenindexedverts", "0");
        compat::test::SetDeviceDescription(c.description);
        Display()->SetDisplay(800, 600, false, true, false, false);
        ASSERT_TRUE(Display()->IsReady());
        EXPECT_EQ(GetSettingBool("brokenindexedverts"), c.broken);
    }
}

TEST_F(DisplayTest, OutOfVideoMemoryIsRememberedForTheNextStart)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TRenderer* renderer = Renderer();
    ASSERT_TRUE(renderer->BeginDraw(false));
    ASSERT_TRUE(renderer->Begin2d());
    // Two failures are ready, but the first one marks the display broken, so the second quad does
    // not get as far as the driver. The messages therefore appear once each.
    compat::test::FailNext(DxCall::DrawPrimitive, DDERR_OUTOFVIDEOMEMORY, 2);
    DrawQuad(renderer, 0, 0, 10, 10, 0xFFFFFFFFu);
    DrawQuad(renderer, 0, 0, 10, 10, 0xFFFFFFFFu); // broken now: not drawn, nothing more happens
    renderer->End2d();
    renderer->EndDraw(true);
    EXPECT_EQ(LogCount("DrawVertices out of video memory"), 1);
    EXPECT_EQ(LogCount("OutOfVideoMemory triggered!"), 1);
    EXPECT_TRUE(std::filesystem::exists(mRoot / "common" / "display.xml"));
    EXPECT_STREQ(renderer->GetRenderOption("16bitmode").CStr(), "1");
    // Even a direct second call adds no message: the shortage is dealt with once for a display.
    Display()->OnOutOfVideoMemory();
    EXPECT_EQ(LogCount("OutOfVideoMemory triggered!"), 1);

    // The restore rebuilds the display once, with the notice, in 16-bit full screen.
    Display()->Restore();
    EXPECT_TRUE(LogHas("TPlatformData::Restore: mDirectDraw NULL. Calling SetDisplay()"));
    auto boxes = compat::test::TakeMessageBoxes();
    EXPECT_TRUE(HasBox(boxes, "Your video card doesn't have enough memory in the current mode."));
    EXPECT_TRUE(Display()->IsFullscreen());
    EXPECT_EQ(Display()->GetData()->mDisplayDepth, 16);

    // The next start reads the file.
    StopPlatform();
    // The platform is a new one from here on, so the renderer pointer taken at the start of the
    // test is no longer used; Renderer() and Display() are asked again.
    StartPlatform();
    EXPECT_TRUE(Display()->GetData()->mLowMemoryVideo);
    EXPECT_TRUE(LogHas("Low memory video card setting enabled!"));
    SetDisplay(800, 600, false);
    EXPECT_TRUE(LogHas("SetDisplay Forcing Fullscreen (MEMORY)"));
    EXPECT_TRUE(Display()->IsReady());
    EXPECT_TRUE(Display()->IsFullscreen());
    EXPECT_EQ(Display()->GetData()->mDisplayDepth, 16);
    EXPECT_STREQ(Renderer()->GetRenderOption("16bitmode").CStr(), "1");
    // With the low memory setting a change to a window is refused. The notice was given in the
    // session before and is not repeated.
    EXPECT_FALSE(Display()->SetFullscreen(false));
    boxes = compat::test::TakeMessageBoxes();
    EXPECT_FALSE(HasBox(boxes, "Your video card doesn't have enough memory in the current mode."));
}

// Under a real X display (Xvfb will do) the window opens at 800x600 and shows
// what was drawn: a screenshot of the window (ImageMagick's import) matches the
// back buffer. Run with:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env -u SDL_VIDEODRIVER test_win32
TEST_F(DisplayTest, WindowShowsTheDrawnFrame)
{
    REQUIRE_STAND_IN_DEVICES();
    if (compat::IsHeadless())
        GTEST_SKIP() << "needs a real display";
    if (std::system("command -v import >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs ImageMagick's import and xdotool for the screenshot";
    SetDisplay(800, 600, false);
    ASSERT_FALSE(Display()->IsFullscreen()) << "the screen must hold an 800x600 window";
    RECT client = {};
    GetClientRect(mWindow, &client);
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
    EXPECT_TRUE(IsWindowVisible(mWindow));

    TRenderer* renderer = Renderer();
    // Blue below and 0xFF8000 added on top give 255,128,255 inside the quad, so each channel has a
    // value of its own making and swapped bytes or a missing blend would show.
    const auto drawFrame = [renderer]()
    {
        ASSERT_TRUE(renderer->BeginDraw(false));
        ASSERT_TRUE(renderer->Begin2d());
        renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0, 0, 1, 1));
        renderer->SetBlendMode(2);
        DrawQuad(renderer, 10, 20, 410, 320, 0xFFFF8000u);
        renderer->End2d();
        renderer->EndDraw(true);
    };

    // The window's own picture, found by its title.
    const std::filesystem::path shot = mRoot / "shot.rgb";
    const std::string command =
        "import -window \"$(xdotool search --name '^Quillmoor$' | head -n 1)\" -depth 8 rgb:" + shot.string();
    // The points lie on both sides of the quad's edges: 10,20 and 409,319 are its first and last
    // pixels, 410,320 is just outside, and 0,0 and 799,599 are the corners of the window.
    const std::pair<int, int> points[] = {{0, 0}, {10, 20}, {409, 319}, {410, 320}, {799, 599}, {200, 100}};
    bool matches = false;
    std::string last;
    // The X server shows a frame some time after it was presented.
    for (int attempt = 0; attempt < 20 && !matches; ++attempt)
    {
        drawFrame();
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(shot, std::ios::binary);
        std::vector<unsigned char> rgb((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        // The rgb format has no header, only three bytes per pixel, so the size alone tells
        // whether the whole 800x600 window was caught.
        ASSERT_EQ(rgb.size(), 800u * 600u * 3u);
        matches = true;
        last.clear();
        for (const auto& [x, y] : points)
        {
            // Rows follow each other without padding: the point 10,20 is at byte (20*800 + 10)*3 =
            // 48030.
            const size_t at = (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3;
            const uint32_t seen = (uint32_t(rgb[at]) << 16) | (uint32_t(rgb[at + 1]) << 8) | rgb[at + 2];
            const uint32_t drawn = BackPixel(Display(), x, y) & 0xFFFFFF;
            if (seen != drawn)
            {
                matches = false;
                last += std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(seen) +
                        " != " + std::to_string(drawn) + "; ";
            }
        }
        if (!matches)
            mPlatformObject->Sleep(100);
    }
    EXPECT_TRUE(matches) << last;

    int width = 0, height = 0;
    compat::test::LastPresentedFrame(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

TEST_F(DisplayTest, FullScreenDepthFollowsFreeVideoMemoryAndTheModeList)
{
    REQUIRE_STAND_IN_DEVICES();
    const struct
    {
        const char* name;
        DWORD freeMemory;
        std::vector<compat::test::DisplayMode> modes;
        int requested, chosen;
    } cases[] = {
        {"32 requested, 16 and 32 listed", 64u << 20, {{800, 600, 16}, {800, 600, 32}}, 32, 32},
        {"32 requested, only 24 and 16 listed", 64u << 20, {{800, 600, 24}, {800, 600, 16}}, 32, 16},
        {"8 MB free", 8u << 20, {{800, 600, 16}, {800, 600, 32}}, 16, 16},
    };
    // The requested depth follows the free memory: 64 MB free asks for 32 bits, 8 MB for 16. The
    // chosen depth then follows the mode list, where 24 bits is passed over in favour of 16.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        compat::test::SetVideoMemory(128u << 20, c.freeMemory);
        compat::test::SetDisplayModes(c.modes);
        Display()->SetDisplay(800, 600, true, true, false, false);
        ASSERT_TRUE(Display()->IsReady());
        // The log names the depth asked for and mDisplayDepth the one obtained. In the second row
        // these differ: 32 in the log, 16 in the display.
        EXPECT_TRUE(LogHas("Created screen at " + std::to_string(c.requested) + " bpp."));
        EXPECT_EQ(Display()->GetData()->mDisplayDepth, c.chosen);
    }
}

TEST_F(DisplayTest, WindowedRequestsTheDesktopCannotHoldRunFullScreen)
{
    REQUIRE_STAND_IN_DEVICES();
    const struct
    {
        const char* name;
        int width, height, colours;
        const char* line;
    } cases[] = {
        {"palette desktop", 1024, 768, 256, "SetDisplay Forcing Fullscreen (PALLETTED)"},
        {"small desktop", 800, 600, -1, "SetDisplay Forcing Fullscreen (SMALL)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        compat::test::SetDesktop(c.width, c.height, c.colours, c.colours == -1 ? 32 : 8);
        // The desktop has changed behind the display's back, so it is told before the forced
        // set-up. An 800x600 desktop is too small for an 800x600 window because the frame and
        // caption come on top.
        Display()->OnDisplayChange();
        Display()->SetDisplay(800, 600, false, true, false, false);
        EXPECT_TRUE(LogHas(c.line));
        EXPECT_TRUE(Display()->IsReady());
        EXPECT_TRUE(Display()->IsFullscreen());
        // The reason for full screen still holds, so a switch to a window is refused, and without
        // a message box.
        EXPECT_FALSE(Display()->SetFullscreen(false));
        EXPECT_TRUE(compat::test::TakeMessageBoxes().empty());
    }
}

TEST_F(DisplayTest, DrovelHostModeStaysWindowedAndQuiet)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDrovelHostMode(true);
    SetDisplay(800, 600, true);
    // The mode is not kept by the display object, so it is switched off again here, before the
    // results are looked at and before other tests run.
    SetDrovelHostMode(false);
    EXPECT_TRUE(Display()->IsReady());
    EXPECT_FALSE(Display()->IsFullscreen());
}

TEST_F(DisplayTest, AMachineWithoutAHardwareRendererCannotSetUpADisplay)
{
    REQUIRE_STAND_IN_DEVICES();
    compat::test::SetHardwareDevice(false);
    SetDisplay(800, 600, false);
    EXPECT_TRUE(LogHas("TDXContext::Create failed! Could not find a hardware renderer."));
    EXPECT_FALSE(Display()->IsReady());
    EXPECT_TRUE(LogHas("ERROR FALLBACK FAILED"));
}

TEST_F(DisplayTest, ASixteenColourDesktopEndsTheProcess)
{
    REQUIRE_STAND_IN_DEVICES();
    // In this style the child process runs the test binary again from the start up to the death
    // statement, so the desktop set below is in place there too. It also suits a program that may
    // have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    compat::test::SetDesktop(1024, 768, 16, 4);
    EXPECT_EXIT(SetDisplay(800, 600, true), testing::ExitedWithCode(255), "");
}

TEST_F(DisplayTest, DebugOverlayDrawsItsBoxWhenTheFrameEnds)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TRenderer* renderer = Renderer();
    renderer->ToggleDebugOverlay();
    ASSERT_TRUE(renderer->BeginDraw(false));
    ASSERT_TRUE(renderer->Begin2d());
    renderer->FillRect(TRect(0, 0, 800, 600), TVec4(1, 1, 1, 1));
    renderer->End2d();
    renderer->EndDraw(true);
    // The frame was filled white, so black at these points can only come from the overlay, drawn
    // last by EndDraw. Its right edge is at x 300: 299 is still black, 300 already white. The
    // overlay also closes its own 2D pass.
    ExpectRgbNear(BackPixel(Display(), 10, 10), 0, 0, 0, 0);
    ExpectRgbNear(BackPixel(Display(), 299, 63), 0, 0, 0, 0);
    ExpectRgbNear(BackPixel(Display(), 300, 10), 255, 255, 255, 0);
    EXPECT_FALSE(renderer->Is2d());
}

namespace
{
uint32_t TexturePixel(const std::shared_ptr<TTexture>& texture, int x, int y)
{
    uint32_t* pixels = nullptr;
    int pitch = 0;
    // The value returned when the lock fails equals none of the words expected in these tests, so
    // a failed lock shows up as a wrong pixel.
    if (!texture->Lock(pixels, pitch))
        return 0xDEADBEEF;
    // The pitch counts pixels, not bytes, since the pointer is to 32-bit words. It can be larger
    // than the width, so a row must be found through it.
    const uint32_t pixel = pixels[y * pitch + x];
    texture->Unlock();
    return pixel;
}

void SetTexturePixels(const std::shared_ptr<TTexture>& texture, uint32_t argb)
{
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(texture->Lock(pixels, pitch));
    for (int y = 0; y < texture->GetHeight(); ++y)
        for (int x = 0; x < texture->GetWidth(); ++x)
            pixels[y * pitch + x] = argb;
    texture->Unlock();
}

// One render target pass that fills the left half of the texture.
void FillLeftHalf(TRenderer* renderer, const std::shared_ptr<TTexture>& texture, int mode,
                  const TVec4& colour)
{
    // The ASSERTs leave only this helper; the calling test goes on and finds the texture
    // unchanged. The textures are 16x16, so a fill of 8x16 is just the left half.
    ASSERT_TRUE(renderer->BeginRenderTarget(texture, mode));
    EXPECT_TRUE(renderer->IsDrawing());
    ASSERT_TRUE(renderer->Begin2d());
    renderer->FillRect(TRect(0, 0, 8, 16), colour);
    renderer->End2d();
    renderer->EndRenderTarget();
    EXPECT_FALSE(renderer->IsDrawing());
}
} // namespace

TEST_F(DisplayTest, RenderTargetsCopyTheirRegionIntoTheTexture)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TRenderer* renderer = Renderer();
    const struct
    {
        int mode;
        uint32_t left, right; // texture words after the pass, left and right half
    } cases[] = {
        {0, 0xFFFF0000u, 0xFF000000u}, // opaque; the right half takes the back buffer's black
        {1, 0x40FF0000u, 0x40000000u}, // texture alpha kept
        {2, 0xFFFF0000u, 0xFF00FF00u}, // the texture's content drawn over
        {3, 0xFFFF0000u, 0xFF00FF00u},
    };
    // Every row starts with a texture of 0x4000FF00 over a black back buffer. Modes 0 and 1 take
    // the untouched right half from the buffer, mode 1 with the texture's own alpha of 0x40. Modes
    // 2 and 3 put the texture's green there first, so it survives and comes back opaque.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0, 0, 0, 1)); // the back buffer starts black
        const std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(16, 16, true);
        ASSERT_TRUE(texture);
        SetTexturePixels(texture, 0x4000FF00u);
        FillLeftHalf(renderer, texture, c.mode, TVec4(1, 0, 0, 1));
        EXPECT_EQ(TexturePixel(texture, 3, 5), c.left);
        EXPECT_EQ(TexturePixel(texture, 12, 5), c.right);
    }
    // The passes drew with the size of a 16x16 texture; the viewport must be that of the whole
    // display again.
    EXPECT_EQ(Display()->GetData()->mViewport.right, 800);
}

TEST_F(DisplayTest, AlphaRenderTargetsWriteOnlyTheTexturesAlpha)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TRenderer* renderer = Renderer();
    const std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(16, 16, true);
    ASSERT_TRUE(texture);
    SetTexturePixels(texture, 0x80123456u);
    renderer->FillRect(TRect(0, 0, 800, 600), TVec4(1, 1, 1, 1)); // cleared to zero by the target
    FillLeftHalf(renderer, texture, 4, TVec4(1, 1, 1, 1));
    // Where white was filled the alpha becomes FF, and where nothing was drawn 00, from the
    // cleared buffer. The colour 123456 stays as it was in both halves. Had the white buffer not
    // been cleared, the right half would read FF too.
    EXPECT_EQ(TexturePixel(texture, 3, 5), 0xFF123456u);
    EXPECT_EQ(TexturePixel(texture, 12, 5), 0x00123456u);

    const std::shared_ptr<TTexture> opaque = TTexture::CreateEmpty(16, 16, false);
    ASSERT_TRUE(opaque);
    SetTexturePixels(opaque, 0xFF123456u);
    FillLeftHalf(renderer, opaque, 4, TVec4(1, 1, 1, 1));
    EXPECT_EQ(TexturePixel(opaque, 12, 5), 0xFF123456u); // a texture without alpha is left alone
}

TEST_F(DisplayTest, TwoDimensionalProjectionPutsTexelsOnPixelsAtTheCalibratedOffset)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    // A wrong value is put in first, so that the -0.5 below can only come from the calibration.
    // Half a pixel is the known distance between texel and pixel centres in Direct3D of this
    // generation.
    Display()->GetData()->mPixelOffset = 0.3f;
    Display()->CalibratePixelOffset();
    EXPECT_TRUE(Display()->GetData()->mCalibrated);
    EXPECT_FLOAT_EQ(Display()->GetData()->mPixelOffset, -0.5f);
    ExpectRgbNear(BackPixel(Display(), 400, 300), 0, 0, 0, 0); // the screen is cleared afterwards
}

TEST_F(DisplayTest, AFrameWhoseFlipIsPendingIsSkippedSilently)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, true);
    // Just one answer of still drawing is prepared: the first BeginDraw uses it up and gives the
    // frame away without a log line, and the second one succeeds.
    compat::test::SetStillDrawing(1);
    EXPECT_FALSE(Renderer()->BeginDraw(false));
    EXPECT_FALSE(LogHas("DX Error"));
    EXPECT_TRUE(Renderer()->BeginDraw(false));
    Renderer()->EndDraw(true);
}

TEST_F(DisplayTest, ARestoreWhileMinimisedOnlyWaits)
{
    REQUIRE_STAND_IN_DEVICES();
    auto asset = std::make_shared<CountingAsset>();
    mAssets->AddAsset("counting", asset);
    SetDisplay(800, 600, false);
    Display()->SetBroken();
    PlatformState(mPlatformObject).Minimized() = true;
    // While minimised, Restore returns before it releases the assets, so they are not thrown away
    // for a display that cannot come back yet. The broken mark stays, and the same call works once
    // the window is open again.
    Display()->Restore();
    PlatformState(mPlatformObject).Minimized() = false;
    EXPECT_EQ(asset->mReleased, 1); // only the set-up's release
    EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), "1");
    Display()->Restore();
    EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), "0");
    EXPECT_EQ(asset->mRestored, 2);
}

TEST_F(DisplayTest, AWindowedDisplayInsideAHostKeepsTheWindowsStyleAndPlace)
{
    REQUIRE_STAND_IN_DEVICES();
    // The context passes bit 0 always and the antialiasing hint beside the host flag.
    for (DWORD flags : {2u, 3u, 7u})
    {
        SCOPED_TRACE(flags);
        // Style and place are set anew for each round. The display asks for 800x600, so a window
        // that is still 320x200 at 30,40 afterwards was really left alone.
        SetWindowLongA(mWindow, GWL_STYLE, static_cast<LONG>(WS_CHILD | WS_VISIBLE));
        SetWindowPos(mWindow, nullptr, 30, 40, 320, 200, SWP_NOZORDER);
        const LONG style = GetWindowLongA(mWindow, GWL_STYLE);
        RECT before = {};
        GetWindowRect(mWindow, &before);
        CDisplay display;
        ASSERT_EQ(display.CreateWindowedDisplay(mWindow, nullptr, 800, 600, false, flags), 0);
        EXPECT_EQ(GetWindowLongA(mWindow, GWL_STYLE), style);
        RECT after = {};
        GetWindowRect(mWindow, &after);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.right, before.right);
        EXPECT_EQ(after.bottom, before.bottom);
        EXPECT_TRUE(display.IsWindowed());
        EXPECT_TRUE(display.GetBackBuffer());
    }
}

TEST_F(DisplayTest, AWindowedDisplayOutsideAHostGetsAFrameForItsClientSize)
{
    REQUIRE_STAND_IN_DEVICES();
    SetWindowLongA(mWindow, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    CDisplay display;
    // The flags 5 are bits 0 and 2 without the host bit, so here the window does belong to the
    // display: the popup style goes, and the outer size is chosen to give a client area of exactly
    // 640x480.
    ASSERT_EQ(display.CreateWindowedDisplay(mWindow, nullptr, 640, 480, false, 5), 0);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(mWindow, GWL_STYLE));
    EXPECT_FALSE(style & WS_POPUP);
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX),
              static_cast<DWORD>(WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX));
    RECT client = {};
    GetClientRect(mWindow, &client);
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
}

TEST_F(DisplayTest, ContextRefusesDesktopsAndDevicesTheGameCannotUse)
{
    REQUIRE_STAND_IN_DEVICES();
    const int before = compat::test::LiveSurfaceCount();
    {
        // The context lives in a block of its own, so that the surface count after the block also
        // covers what its destructor releases.
        TDXContext context;
        compat::test::SetDesktop(1024, 768, 256, 8);
        EXPECT_FALSE(context.Create(mWindow, false, 800, 600, 32, 1));
        // A palette of 256 colours refuses a window but is not counted as too few colours; 16
        // colours are, even when full screen is asked for. Callers can tell the two refusals apart
        // by this.
        EXPECT_FALSE(context.HasTooFewColours());
        EXPECT_EQ(compat::test::LiveSurfaceCount(), before);

        compat::test::SetDesktop(1024, 768, 16, 4);
        EXPECT_FALSE(context.Create(mWindow, true, 800, 600, 32, 1));
        EXPECT_TRUE(context.HasTooFewColours());

        compat::test::SetDesktop(1024, 768, -1, 32);
        compat::test::SetMaxTextureSize(512);
        EXPECT_FALSE(context.Create(mWindow, false, 800, 600, 32, 1));
        EXPECT_TRUE(LogHas("TDXContext::Create - context does not support 1024x1024 textures! Failing!"));
        // A failure this late has already created objects, so device, DirectDraw and surfaces must
        // all be gone again. The same context is then created with success, so a failed Create
        // does not use it up.
        EXPECT_FALSE(context.GetDevice());
        EXPECT_FALSE(context.GetDirectDraw());
        EXPECT_EQ(compat::test::LiveSurfaceCount(), before);

        compat::test::SetMaxTextureSize(4096);
        EXPECT_TRUE(context.Create(mWindow, false, 800, 600, 32, 1));
        EXPECT_TRUE(LogHas("Device identifier:"));
        EXPECT_GE(context.GetDescription().Find("DDCAPS: "), 0);
        EXPECT_GE(context.GetDescription().Find("D3DDESC: "), 0);
    }
    EXPECT_EQ(compat::test::LiveSurfaceCount(), before);
}

TEST(PlaceRectOnMonitor, CentresOrMovesInsideTheAreaAndLeavesLargerRectanglesAlone)
{
    // This test has no fixture, so it resets the simulated system itself, before it starts and
    // again at the end for the tests that follow.
    compat::test::Reset();
    compat::test::SetDesktop(1024, 768, -1, 32);
    compat::test::SetWorkArea(RECT{0, 40, 1024, 728});
    struct Case
    {
        RECT in;
        int flags;
        RECT out;
    };
    const Case cases[] = {
        {{0, 0, 800, 600}, 1, {112, 84, 912, 684}},         // centred on the whole screen
        {{0, 0, 800, 600}, 3, {112, 84, 912, 684}},         // centred in the work area
        {{0, 0, 100, 100}, 2, {0, 40, 100, 140}},           // moved below the task bar
        {{-50, -20, 150, 80}, 0, {0, 0, 200, 100}},         // left and top raised
        {{1000, 700, 1100, 800}, 0, {924, 668, 1024, 768}}, // right and bottom pulled in
        {{1000, 700, 1100, 800}, 2, {924, 628, 1024, 728}},
        {{10, 10, 110, 60}, 0, {10, 10, 110, 60}},   // already inside
        {{-10, 0, 1100, 50}, 1, {-10, 0, 1100, 50}}, // wider than the screen: unchanged
        {{0, 0, 100, 700}, 3, {0, 0, 100, 700}},     // taller than the work area: unchanged
    };
    // Bit 0 of the flags centres, bit 1 takes the work area instead of the screen. Centring
    // 800x600 gives (1024-800)/2 = 112 and (768-600)/2 = 84; in the work area 40 + (688-600)/2 is
    // 84 as well. Without centring, a right edge of 1100 is pulled to 1024 and the left follows to
    // 924. The size never changes.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in.left << "," << c.in.top << "," << c.in.right << ","
                                        << c.in.bottom << " flags " << c.flags);
        const RECT placed = PlaceRectOnMonitor(c.in, c.flags);
        EXPECT_EQ(placed.left, c.out.left);
        EXPECT_EQ(placed.top, c.out.top);
        EXPECT_EQ(placed.right, c.out.right);
        EXPECT_EQ(placed.bottom, c.out.bottom);
    }
    compat::test::Reset();
}

namespace
{

// The test window gets the platform's window procedure, as the run routine's
// window has it.
void BindPlatformProcedure(HWND window, TPlatform* platform)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlatformWindowProc;
    wc.cbWndExtra = 4;
    wc.lpszClassName = GetPlatformWindowClassName();
    // The class has to be registered before the window can be bound to it, and the window bound
    // before the platform pointer is stored at index 0, the start of the extra bytes that the
    // class provides.
    RegisterClassA(&wc);
    compat::BindWindowClass(window, GetPlatformWindowClassName());
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(platform));
}

SIZE OuterSize(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

} // namespace

// Windowed, the outer window stays the viewport plus the sizing frame and the
// caption whatever size is asked for, except in the cases that leave it alone.
TEST_F(DisplayTest, WindowedOuterSizeFollowsTheViewport)
{
    REQUIRE_STAND_IN_DEVICES();
    BindPlatformProcedure(mWindow, mPlatform);
    SetDisplay(640, 480, false);
    const LONG outerWidth = 640 + 2 * GetSystemMetrics(SM_CXFRAME);
    const LONG outerHeight = 480 + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(OuterSize(mWindow).cx, outerWidth);
    EXPECT_EQ(OuterSize(mWindow).cy, outerHeight);

    // The position asked for is taken, but 300x200 is replaced by the size that fits the viewport.
    // This needs the platform's window procedure, bound at the start of the test.
    ASSERT_TRUE(MoveWindow(mWindow, 10, 20, 300, 200, TRUE));
    RECT r{};
    GetWindowRect(mWindow, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(OuterSize(mWindow).cx, outerWidth);
    EXPECT_EQ(OuterSize(mWindow).cy, outerHeight);

    struct Case
    {
        const char* what;
        std::function<void()> set, undo;
    } cases[] = {
        {"ActiveX", [&] { PlatformState(mPlatformObject).ActiveX() = true; }, [&] { PlatformState(mPlatformObject).ActiveX() = false; }},
        {"before Windows XP", [] { compat::test::SetWindowsVersion(5, 0); },
         [] { compat::test::SetWindowsVersion(6, 1); }},
    };
    // In these cases the window keeps the size it is given. Windows 5.0 is the version just before
    // XP, which is 5.1. Each case is undone before the next, so that only one cause is at work at
    // a time.
    for (const Case& c : cases)
    {
        c.set();
        ASSERT_TRUE(SetWindowPos(mWindow, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER));
        EXPECT_EQ(OuterSize(mWindow).cx, 300) << c.what;
        EXPECT_EQ(OuterSize(mWindow).cy, 200) << c.what;
        c.undo();
    }
}

// Full screen with another window in front: the failure to take the foreground
// is logged with the system's code, and the window covers the display again.
TEST_F(DisplayTest, EnsureTopmostLogsTheSystemErrorAndResizesOverTheDisplay)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, true);
    // The window is made too small on purpose, so that both the call that does nothing and the one
    // that covers the display again can be told by its size.
    ASSERT_TRUE(MoveWindow(mWindow, 0, 0, 300, 200, TRUE));
    mPlatformObject->EnsureTopmost(); // in front already: nothing to do
    EXPECT_EQ(OuterSize(mWindow).cx, 300);
    EXPECT_FALSE(LogHas("Error using BringWindowToTop"));

    HWND other = CreateWindowExA(0, "other", "other", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    compat::test::SetForegroundWindow(other);
    mPlatformObject->EnsureTopmost();
    // Code 5 is Windows' access denied. A logged 0 would mean that the error was overwritten or
    // cleared before it was read.
    EXPECT_TRUE(LogHas("Error using BringWindowToTop: 5")) << LogText();
    EXPECT_FALSE(LogHas("Error using BringWindowToTop: 0")) << LogText();
    RECT r{};
    GetWindowRect(mWindow, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
    // The test window gets the foreground back before the other one is destroyed, so it does not
    // depend on which window would follow.
    compat::test::SetForegroundWindow(mWindow);
    DestroyWindow(other);
}

// Going to a window and back to full screen reads the mouse as a fresh
// full-screen start does: the window's client origin is the display's.
TEST_F(DisplayTest, FullScreenAfterAWindowReadsTheMouseAtTheDisplaysOrigin)
{
    REQUIRE_STAND_IN_DEVICES();
    // The third round is the one this is about, full screen after a window; the first is the fresh
    // start it must agree with. The last shows that the way back to a window works as well.
    for (bool fullscreen : {true, false, true, false})
    {
        SCOPED_TRACE(fullscreen ? "full screen" : "windowed");
        SetDisplay(800, 600, fullscreen);
        ASSERT_EQ(Display()->IsFullscreen(), fullscreen);
        POINT origin{0, 0};
        ClientToScreen(mWindow, &origin);
        POINT display = Display()->GetClientOrigin();
        EXPECT_EQ(origin.x, display.x);
        EXPECT_EQ(origin.y, display.y);
        // The mouse is placed in screen coordinates, 300,200 away from the client origin. Reading
        // exactly that back shows that the display subtracts the present origin and not one left
        // from the mode before.
        compat::test::SetMousePosition(origin.x + 300, origin.y + 200);
        POINT mouse = Display()->GetMousePosition();
        EXPECT_EQ(mouse.x, 300);
        EXPECT_EQ(mouse.y, 200);
        compat::test::ClearMousePosition();
    }
}
