// The renderer facade's own rules: the state protocol's refusals, the clip
// stack, the quad builder, the frame rate and the render options. None of these
// needs a device.
#include "displayfixture.h"
#include "tests/support/platformaccess.h"

namespace
{
// One misuse of the drawing protocol: the call that commits it and the log line it has to leave
// behind.
struct Refusal
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; whatever a
    // row needs must come in through the renderer or live at namespace scope, as gVertices does.
    void (*call)(TRenderer*);
    const char* line;
};

TVertex gVertices[3];

// The two Begin rows also check the returned false. The other calls return nothing the table looks
// at, so their refusal shows only in the log and in the state that the test checks afterwards.
const Refusal kRefusals[] = {
    {"Begin2d outside a frame", [](TRenderer* r) { EXPECT_FALSE(r->Begin2d()); },
     "ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!"},
    {"Begin3d outside a frame", [](TRenderer* r) { EXPECT_FALSE(r->Begin3d()); },
     "ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!"},
    {"End2d outside 2-D", [](TRenderer* r) { r->End2d(); }, "End2d called when not in Begin2d state"},
    {"End3d outside 3-D", [](TRenderer* r) { r->End3d(); }, "End3d called when not in Begin3d state"},
    {"DrawVertices outside 2-D and 3-D",
     [](TRenderer* r) { r->DrawVertices(TRenderer::kTriangleList, TVertexSet(2, gVertices, 3)); },
     "DrawVertices called when not in Begin2d or Begin3d state"},
    {"DrawIndexedVertices outside 2-D and 3-D",
     [](TRenderer* r)
     {
         // The indices stay within the three vertices, so that the state is the only thing wrong
         // with this call.
         const uint16_t indices[3] = {0, 1, 2};
         r->DrawIndexedVertices(TRenderer::kTriangleList, TVertexSet(2, gVertices, 3), indices, 3);
     },
     "DrawIndexedVertices called when not in Begin2d or Begin3d state"},
};
} // namespace

TEST_F(DisplayTest, ProtocolViolationsAreLoggedAndRefused)
{
    for (const Refusal& refusal : kRefusals)
    {
        SCOPED_TRACE(refusal.name);
        refusal.call(Renderer());
        // Every row needs a log line of its own: the rows run against one renderer in one test,
        // and a line shared by two rows would be counted twice by the second.
        EXPECT_EQ(LogCount(refusal.line), 1);
        // A refused call must leave all three states off, otherwise the next row would no longer
        // start outside a frame.
        EXPECT_FALSE(Renderer()->Is2d());
        EXPECT_FALSE(Renderer()->Is3d());
        EXPECT_FALSE(Renderer()->IsDrawing());
    }
}

TEST_F(DisplayTest, FrameWithoutDisplayIsSkipped)
{
    EXPECT_FALSE(Renderer()->BeginDraw(false));
    EXPECT_FALSE(Renderer()->IsDrawing());
    EXPECT_FALSE(Renderer()->BeginRenderTarget(nullptr, 0));
    EXPECT_FALSE(Renderer()->IsDrawing());
}

TEST_F(DisplayTest, ClipStackKeepsItsBottomEntry)
{
    // Before anything is pushed the current clip rectangle reads as empty.
    EXPECT_EQ(Renderer()->GetClipRect().right, 0);
    EXPECT_EQ(Renderer()->GetClipRect().bottom, 0);

    Renderer()->PushClipRect(TRect(0, 0, 800, 600));
    Renderer()->PopClipRect();
    // Popping the only pushed rectangle leaves it in force: the right edge still reads 800, not
    // the 0 from before the push.
    EXPECT_EQ(Renderer()->GetClipRect().right, 800);

    Renderer()->PushClipRect(TRect(10, 20, 30, 40));
    EXPECT_EQ(Renderer()->GetClipRect().left, 10);
    Renderer()->PopClipRect();
    const TRect top = Renderer()->GetClipRect();
    EXPECT_EQ(top.left, 0);
    EXPECT_EQ(top.bottom, 600);
    // The pop must also hand the restored rectangle to the display's data; checking the renderer's
    // own stack alone would not show a stale clip there.
    EXPECT_EQ(Display()->GetData()->mClipRect.right, 800);
}

TEST(BuildQuadVertices, FillsAFanOfLitVertices)
{
    TVertex v[4];
    // The corners run clockwise from the top left, and the two uv entries are the top left and
    // bottom right of the texture area, so u changes between corners 0 and 1 and v between corners
    // 1 and 2.
    TVec2 corners[4] = {TVec2(0, 0), TVec2(10, 0), TVec2(10, 20), TVec2(0, 20)};
    const TVec2 uv[2] = {TVec2(0.25f, 0.5f), TVec2(0.75f, 1.0f)};
    TMat3 m;
    m[2] = TVec3(5, 7, 1); // translation
    BuildQuadVertices(TVec2(100, 200), v, corners, uv, m, 0.5f, 1.0f, 0.5f, 0.0f);

    // Each corner is moved by the matrix and then by the position: corner 2 is (10 + 5 + 100, 20 +
    // 7 + 200) = (115, 227).
    const float xs[4] = {105, 115, 115, 105}, ys[4] = {207, 207, 227, 227};
    const float us[4] = {0.25f, 0.75f, 0.75f, 0.25f}, vs[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, xs[i]);
        EXPECT_FLOAT_EQ(v[i].y, ys[i]);
        EXPECT_FLOAT_EQ(v[i].z, 0.1f);
        EXPECT_FLOAT_EQ(v[i].reserved, 0.5f);
        // Channels are cut, not rounded: 0.5 * 255 = 127.5 becomes 0x7F for alpha and green, while
        // red 1.0 gives 0xFF and blue 0.
        EXPECT_EQ(v[i].diffuse, 0x7FFF7F00u);
        EXPECT_EQ(v[i].specular, 0xFF000000u);
        EXPECT_FLOAT_EQ(v[i].u, us[i]);
        EXPECT_FLOAT_EQ(v[i].v, vs[i]);
    }
    // The transformed corners go back to the caller.
    EXPECT_FLOAT_EQ(corners[2].x, 15);
    // What comes back includes the matrix but not the position: 20 + 7 = 27, without the 200. A
    // caller that reuses the array gets moved corners.
    EXPECT_FLOAT_EQ(corners[2].y, 27);
}

TEST(BuildQuadVertices, ClampsAlphaButNotColour)
{
    const struct
    {
        // The values of 1e10 in both directions do not fit an int, so alpha has to be clamped
        // while it is still a float; converting first would make the result undefined.
        float alpha;
        uint32_t alphaByte;
    } cases[] = {{1.5f, 255}, {-0.2f, 0}, {1.0f, 255}, {0.0f, 0}, {0.5f, 127}, {1e10f, 255}, {-1e10f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.alpha);
        TVertex v[4];
        TVec2 corners[4];
        const TVec2 uv[2];
        BuildQuadVertices(TVec2(), v, corners, uv, TMat3(), c.alpha, 0, 0, 0);
        EXPECT_EQ(v[0].diffuse >> 24, c.alphaByte);
    }
    // A colour channel above 1 keeps its low byte: 2.0 * 255 = 510 = 0x1FE.
    TVertex v[4];
    TVec2 corners[4];
    const TVec2 uv[2];
    BuildQuadVertices(TVec2(), v, corners, uv, TMat3(), 1.0f, 2.0f, 0, 0);
    // Only the low byte 0xFE reaches red; the ninth bit of 0x1FE must not spill into the alpha
    // byte above it.
    EXPECT_EQ(v[0].diffuse, 0xFFFE0000u);
    // Channels too large for an int are multiples of 256: their byte is 0.
    BuildQuadVertices(TVec2(), v, corners, uv, TMat3(), 1.0f, 1e10f, -1e10f, -1.0f);
    // Blue is -1.0 * 255 = -255, whose low byte is 0x01; that is the final 1 in the expected word.
    EXPECT_EQ(v[0].diffuse, 0xFF000001u);
}

TEST_F(DisplayTest, FrameRateIsMeasuredEveryFifteenFrames)
{
    for (int frame = 0; frame < 15; ++frame)
    {
        // Checked before each of the 15 EndDraw calls, so the rate has to stay 0 until the
        // fifteenth has run.
        EXPECT_EQ(Renderer()->GetFramesPerSecond(), 0.0f) << frame;
        // Frames 100 ms apart on the engine clock.
        PlatformState(mPlatformObject).TimeOffset() += 100;
        Renderer()->EndDraw(true);
    }
    // 14 intervals of 100 ms are taken for 15 frames, as the overlay has always shown.
    EXPECT_NEAR(Renderer()->GetFramesPerSecond(), 15000.0f / 1400.0f, 0.2f);
}

TEST_F(DisplayTest, RenderOptions)
{
    const struct
    {
        const char* name;
        const char* value;
        // What GetRenderOption gives back, which need not be what was set: "2" reads as "1", "-1"
        // as "0", and an empty string stands for options that are accepted but not reported.
        const char* reads;
    } cases[] = {
        {"antialias", "1", "1"},         {"antialias", "0", "0"},        {"hint_antialias", "2", "1"},
        {"new_subtractive", "1", "1"},   {"new_subtractive", "-1", "0"}, {"new_render_blend", "1", ""},
        {"mac_use_hw_cursors", "1", ""}, {"texture_rectangle", "1", ""}, {"16bitmode", "1", "0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Renderer()->SetRenderOption(c.name, c.value);
        EXPECT_STREQ(Renderer()->GetRenderOption(c.name).CStr(), c.reads);
    }
    // new_render_blend reads back empty above, so its effect can be seen only in the display's
    // data.
    EXPECT_TRUE(Display()->GetData()->mNewRenderBlend);
}

TEST_F(DisplayTest, BrokenMarksFromTexturesAreThrottled)
{
    TDxDisplayHandler* display = Display();
    PlatformState(mPlatformObject).TimeOffset() = 10000;
    display->SetBrokenThrottled();
    EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), "1");

    // The setting is put back to "0" by hand so that a second mark, if one were made, would show.
    TPlatform::SetSetting("dxbroken", "0");
    PlatformState(mPlatformObject).TimeOffset() += 100;
    display->SetBrokenThrottled();
    EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), "0");

    // Now 300 ms after the first mark, which is enough; the refused attempt at 100 ms did not stop
    // this one from counting.
    PlatformState(mPlatformObject).TimeOffset() += 200;
    display->SetBrokenThrottled();
    EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), "1");
}

TEST_F(DisplayTest, WithoutDisplayTheDeviceIsInvalidAndVideoMemoryIsNotReconfigured)
{
    TDxDisplayHandler* display = Display();
    EXPECT_FALSE(display->IsReady());
    EXPECT_FALSE(display->IsDeviceValid());
    EXPECT_STREQ(TPlatform::GetSetting("dxbroken").CStr(), "1");

    display->OnOutOfVideoMemory();
    // Without a display the handler must do nothing at all: no log line, no display.xml written
    // and no switch to 16-bit mode.
    EXPECT_FALSE(LogHas("OutOfVideoMemory triggered!"));
    EXPECT_FALSE(std::filesystem::exists(mRoot / "common" / "display.xml"));
    EXPECT_STREQ(Renderer()->GetRenderOption("16bitmode").CStr(), "0");
}

TEST_F(DisplayTest, PlainSurfaceImagesAreNeitherDrawnNorDrawnInto)
{
    std::filesystem::copy_file(std::filesystem::path(QM_TEST_DATA) / "images" / "wide300x200.png",
                               mRoot / "user" / "plain.png");
    const std::shared_ptr<TTexture> plain = TTexture::GetSurfaceImage("user:plain.png");
    // The image must have loaded and be a plain surface, otherwise the refusals below could come
    // from a missing texture instead.
    ASSERT_TRUE(plain);
    ASSERT_TRUE(plain->IsSurface());

    Renderer()->SetTexture(plain);
    // SetTexture reports nothing, so its refusal is read from the current texture, which stays
    // empty.
    EXPECT_FALSE(Renderer()->GetTexture());
    EXPECT_FALSE(Renderer()->BeginRenderTarget(plain, 0));
    EXPECT_FALSE(Renderer()->IsDrawing());
}
