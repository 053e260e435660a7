// Sprites drawn through the renderer into the stand-in's back buffer, and the
// pixel hit test through its 4 x 4 render texture.
#include <vector>

#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "tests/render/animdisplayfixture.h"

namespace
{

class SpriteDrawTest : public AnimationDisplayTest
{
protected:
    void StartDisplay()
    {
        SetDisplay(800, 600, false);
        Display()->CalibratePixelOffset();
    }

    // Draws the tree on a black screen and keeps the back buffer's pixels.
    void DrawFrame(const std::shared_ptr<TSprite>& root)
    {
        TRenderer* renderer = Renderer();
        ASSERT_TRUE(renderer->BeginDraw(false));
        renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0, 0, 0, 1));
        ASSERT_TRUE(renderer->Begin2d());
        root->Draw(TDrawSpec(), -1);
        renderer->End2d();
        mScreen.assign(800 * 600, 0);
        IDirectDrawSurface7* back = Display()->GetContext()->GetBackBuffer();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        ASSERT_TRUE(back && SUCCEEDED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)));
        for (int y = 0; y < 600; ++y)
        {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch);
            std::copy(row, row + 800, mScreen.begin() + y * 800);
        }
        back->Unlock(nullptr);
        renderer->EndDraw(false);
    }

    void ExpectPixel(int x, int y, int r, int g, int b)
    {
        const uint32_t p = mScreen[y * 800 + x];
        SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y << " is " << std::hex << p);
        EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), r, 2);
        EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), g, 2);
        EXPECT_NEAR(static_cast<int>(p & 0xFF), b, 2);
    }

    std::shared_ptr<TAnimatedSprite> Animated(const char* name, int layer = 0)
    {
        std::shared_ptr<TAnimatedSprite> sprite = TAnimatedSprite::Create(layer);
        sprite->SetTexture(TAnimatedTexture::Get(name));
        return sprite;
    }

    std::vector<uint32_t> mScreen;
};

} // namespace

TEST_F(SpriteDrawTest, ATreeWithAnAnimatedSpriteDrawsItsFrames)
{
    REQUIRE_STAND_IN_DEVICES();
    StartDisplay();
    // A white square behind the animation, and the animation in front.
    std::shared_ptr<TTexture> white = TTexture::CreateEmpty(40, 40, false);
    ASSERT_TRUE(white);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(white->Lock(pixels, pitch));
    for (int y = 0; y < 40; ++y)
        std::fill(pixels + y * pitch, pixels + y * pitch + 40, 0xFFFFFFFFu);
    white->Unlock();

    std::shared_ptr<TSprite> root = TSprite::Create(0);
    std::shared_ptr<TSprite> back = TSprite::Create(-1, white);
    back->SetPosition(200, 100);
    std::shared_ptr<TAnimatedSprite> animated = Animated("anim/blink.xml");
    animated->SetPosition(200, 100);
    root->AddChild(animated);
    root->AddChild(back);
    animated->Play("DoAnim");

    // Frame 0: red, registration (8, 8) on the position, transparent corner.
    DrawFrame(root);
    ExpectPixel(202, 102, 255, 0, 0);
    ExpectPixel(207, 107, 255, 0, 0);
    ExpectPixel(192, 92, 255, 255, 255); // the corner shows the square behind
    ExpectPixel(208, 100, 255, 255, 255);
    ExpectPixel(100, 100, 0, 0, 0);

    // Frame 1: green at half alpha over white.
    TPlatform::Get()->GetTaskList().Update(0);
    StepManualTime(80);
    TPlatform::Get()->GetTaskList().Update(0);
    ASSERT_EQ(animated->GetCurrentFrame(), 1);
    DrawFrame(root);
    ExpectPixel(202, 102, 127, 255, 127);

    // Frame 2: blue, registration (0, 0), scaled twice and moved by (1, 1).
    StepManualTime(80);
    TPlatform::Get()->GetTaskList().Update(0);
    ASSERT_EQ(animated->GetCurrentFrame(), 2);
    DrawFrame(root);
    ExpectPixel(221, 121, 0, 0, 255);
    ExpectPixel(230, 130, 0, 0, 255);
    ExpectPixel(202, 102, 255, 255, 255); // the transparent corner, scaled
    ExpectPixel(234, 134, 0, 0, 0);       // past the scaled frame and the square
}

TEST_F(SpriteDrawTest, FlipsMirrorTheFramesRegistrationAndSourceRectanglesStayInTheFrame)
{
    REQUIRE_STAND_IN_DEVICES();
    StartDisplay();
    mFiles.AddText("anim/offset.xml", R"(<sequence><img name="sheet.png"/><framelist>
        <frame x="16" w="16" h="16" regx="2" regy="0"/></framelist></sequence>)");
    std::shared_ptr<TSprite> root = TSprite::Create(0);
    std::shared_ptr<TAnimatedSprite> plain = Animated("anim/offset.xml");
    plain->SetPosition(100, 100);
    std::shared_ptr<TAnimatedSprite> flipped = Animated("anim/offset.xml");
    flipped->SetPosition(300, 100);
    flipped->GetSpec().mFlags = TDrawSpec::kFlipX;
    // Its own source rectangle, taken inside the frame and cut at its edge.
    std::shared_ptr<TAnimatedSprite> cut = Animated("anim/offset.xml");
    cut->SetPosition(500, 100);
    cut->GetSpec().mFlags = TDrawSpec::kSourceRect | TDrawSpec::kRegPoint;
    cut->GetSpec().mSourceRect = TRect(8, 8, 40, 40);
    for (auto& s : {plain, flipped, cut})
        root->AddChild(s);
    DrawFrame(root);

    // Unflipped: x from 98 to 113. Flipped: registration 16 - 2 = 14, so 286
    // to 301, with the transparent corner at the right. Cut: 8 x 8 pixels of
    // the frame's lower right quarter, not the next frame's.
    const struct
    {
        int x, y;
        bool green;
    } points[] = {{98, 108, true},   {113, 108, true},  {114, 108, false}, {286, 108, true}, {301, 108, true},
                  {302, 108, false}, {285, 108, false}, {300, 101, false}, {288, 102, true}, {500, 100, true},
                  {507, 107, true},  {508, 100, false}, {500, 108, false}};
    for (const auto& p : points)
    {
        ExpectPixel(p.x, p.y, 0, p.green ? 255 : 0, 0);
    }
}

TEST_F(SpriteDrawTest, PixelHitTestsReadTheDrawnAlpha)
{
    REQUIRE_STAND_IN_DEVICES();
    StartDisplay();
    int assetsWithHitTexture = 0;
    {
        std::shared_ptr<TAnimatedSprite> sprite = Animated("anim/blink.xml");
        sprite->SetPosition(100, 100);
        const TDrawSpec window;
        // The frame's pixel (fx, fy) is at (92 + fx, 92 + fy).
        const struct
        {
            int fx, fy, threshold;
            bool hit;
        } cases[] = {
            {1, 1, 1, false},                         // transparent corner
            {1, 1, -1, true},                         // bounds only
            {10, 10, 1, true},                        // opaque
            {10, 10, 255, true},                      // opaque
            {14, 1, 255, false},                      // alpha 245
            {14, 1, 240, true},  {14, 3, 200, false}, // alpha 192
            {14, 3, 192, true},  {16, 5, -1, false},  // the right edge of the bounds
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(sprite->HitTest(92 + c.fx, 92 + c.fy, window, c.threshold, -1), c.hit)
                << c.fx << "," << c.fy << " threshold " << c.threshold;
        }
        assetsWithHitTexture = mAssets->GetAssetCount();

        // In 16-bit mode thresholds above 240 drop to a multiple of 16.
        Display()->GetData()->mLowMemoryVideo = true;
        EXPECT_TRUE(sprite->HitTest(106, 93, window, 255, -1));
        EXPECT_FALSE(sprite->HitTest(106, 95, window, 200, -1));
        Display()->GetData()->mLowMemoryVideo = false;

        sprite->SetVisible(false);
        EXPECT_FALSE(sprite->HitTest(102, 102, window, 1, -1));
    }
    // The last sprite took the shared hit-test texture with it.
    EXPECT_EQ(TSprite::GetLiveCount(), 0);
    EXPECT_EQ(TPlatform::GetSetting("current_sprite_count"), TString("0"));
    EXPECT_EQ(mAssets->GetAssetCount(), assetsWithHitTexture - 1);
}
