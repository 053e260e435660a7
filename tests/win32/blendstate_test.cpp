// The blend modes and texture-stage settings the display handler gives the
// device, for ordinary and alpha render targets, read back from the device.
#include "displayfixture.h"

namespace
{
// Written to the stage states before each case; reading it back proves that the mode did not set
// that state. It must differ from every value the table expects.
constexpr DWORD kUntouched = 0xDEAD;
constexpr DWORD kTex = D3DTA_TEXTURE, kDif = D3DTA_DIFFUSE, kCur = D3DTA_CURRENT, kFac = D3DTA_TFACTOR;
constexpr DWORD kRep = D3DTA_ALPHAREPLICATE;
constexpr DWORD kSel = D3DTOP_SELECTARG1, kMod = D3DTOP_MODULATE;

// One row of the table: the inputs set before SetBlendMode, then the device state expected after
// it. The rows are filled by position, so the order of the fields must match kCases.
struct BlendCase
{
    int mode;
    bool alphaTarget, textured, newSubtractive, newRenderBlend;
    // Render states; enable false means the two factors are not looked at.
    bool enable;
    // Rows with blending off give 0 for both, and the test does not compare them.
    DWORD src, dst;
    // Stage 0; kUntouched where the mode leaves the stage state alone.
    DWORD colorArg1, colorArg2, colorOp, alphaArg1, alphaOp;
};

// clang-format off
const BlendCase kCases[] = {
    // Ordinary target.
    {0, false, true, false, false, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, kTex, kUntouched, kMod, kTex, kMod},
    {0, false, true, false, true,  true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, kTex, kCur, kMod, kTex, kMod},
    {1, false, true, false, false, false, 0, 0, kTex, kUntouched, kMod, kFac, kSel},
    {2, false, true, false, false, true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, kTex, kUntouched, kMod, kTex, kMod},
    {3, false, true, false, false, true, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, kTex, kUntouched, kMod, kTex, kMod},
    {3, false, true, true,  false, true, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, kTex, kUntouched, kMod, kFac, kSel},
    {4, false, true, false, false, true, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, kTex, kUntouched, kMod, kTex, kMod},
    // Alpha render target: colour carries the source alpha, written alpha is 1.
    {0, true, true,  false, false, true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, kTex | kRep, kUntouched, kSel, kFac, kSel},
    {0, true, true,  false, true,  true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, kTex | kRep, kDif | kRep, kMod, kFac, kSel},
    {0, true, false, false, false, true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, kDif | kRep, kUntouched, kSel, kFac, kSel},
    {0, true, false, false, true,  true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, kDif | kRep, kUntouched, kSel, kFac, kSel},
    {1, true, true,  false, false, false, 0, 0, kTex | kRep, kUntouched, kSel, kFac, kSel},
    {2, true, true,  false, false, true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, kTex | kRep, kUntouched, kSel, kFac, kSel},
    {3, true, true,  false, false, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, kTex | kRep, kUntouched, kSel, kFac, kSel},
    {3, true, true,  true,  false, true, D3DBLEND_ONE, D3DBLEND_ONE, kFac, kUntouched, kSel, kFac, kSel},
    {3, true, true,  true,  true,  true, D3DBLEND_ONE, D3DBLEND_ONE, kFac, kUntouched, kUntouched, kFac, kSel},
    {4, true, true,  false, false, true, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, kTex | kRep, kUntouched, kSel, kFac, kSel},
};
// clang-format on

DWORD RenderState(IDirect3DDevice7* device, D3DRENDERSTATETYPE state)
{
    DWORD value = 0;
    device->GetRenderState(state, &value);
    return value;
}

// Reads stage 0, the only stage these tests look at.
DWORD StageState(IDirect3DDevice7* device, D3DTEXTURESTAGESTATETYPE state)
{
    DWORD value = 0;
    device->GetTextureStageState(0, state, &value);
    return value;
}
} // namespace

TEST_F(DisplayTest, BlendModesSetTheirFactorsAndTextureStages)
{
    REQUIRE_STAND_IN_DEVICES();
    SetAssetManager(mAssets);
    SetDisplay(800, 600, false);
    TPlatformData* data = Display()->GetData();
    IDirect3DDevice7* device = data->mDevice;
    ASSERT_TRUE(device);
    // The sizes don't matter, because nothing is drawn; the tests only read the device's state.
    std::shared_ptr<TTexture> target = TTexture::CreateEmpty(16, 16, true);
    std::shared_ptr<TTexture> image = TTexture::CreateEmpty(8, 8, true);
    ASSERT_TRUE(target && image);

    for (const BlendCase& c : kCases)
    {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " alpha target " << c.alphaTarget << " textured " << c.textured
                     << " new_subtractive " << c.newSubtractive << " new_render_blend " << c.newRenderBlend);
        // Both options are set for each row, so no row depends on what an earlier one left behind.
        Renderer()->SetRenderOption("new_subtractive", c.newSubtractive ? "1" : "0");
        Renderer()->SetRenderOption("new_render_blend", c.newRenderBlend ? "1" : "0");
        // The target is put straight into the display's data, without going through the renderer,
        // so the blend code sees an alpha target while the device's own target stays the same.
        data->mRenderTargetTexture = c.alphaTarget ? target : nullptr;
        data->mRenderTargetMode = c.alphaTarget ? 4 : 0;
        // The texture has to be set before the marker values, because SetTexture can itself
        // rewrite the stage states, as the next test shows.
        Renderer()->SetTexture(c.textured ? image : nullptr);
        for (auto state :
             {D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_COLOROP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAOP})
            device->SetTextureStageState(0, state, kUntouched);
        // Cleared so that the full white expected below can only come from SetBlendMode. Modes
        // that take their alpha from the factor need it to write an alpha of 1.
        device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0);

        Renderer()->SetBlendMode(c.mode);

        EXPECT_EQ(data->mBlendMode, c.mode);
        EXPECT_EQ(RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE), c.enable ? TRUE : FALSE);
        if (c.enable)
        {
            EXPECT_EQ(RenderState(device, D3DRENDERSTATE_SRCBLEND), c.src);
            EXPECT_EQ(RenderState(device, D3DRENDERSTATE_DESTBLEND), c.dst);
        }
        EXPECT_EQ(RenderState(device, D3DRENDERSTATE_TEXTUREFACTOR), 0xFFFFFFFFu);
        EXPECT_EQ(StageState(device, D3DTSS_COLORARG1), c.colorArg1);
        // Only the two textured mode 0 rows with new_render_blend expect a value here: the current
        // colour on an ordinary target, the replicated diffuse alpha on an alpha target.
        EXPECT_EQ(StageState(device, D3DTSS_COLORARG2), c.colorArg2);
        // Mode 3 on an alpha target with both options on is the one row that leaves the operation
        // untouched.
        EXPECT_EQ(StageState(device, D3DTSS_COLOROP), c.colorOp);
        EXPECT_EQ(StageState(device, D3DTSS_ALPHAARG1), c.alphaArg1);
        EXPECT_EQ(StageState(device, D3DTSS_ALPHAOP), c.alphaOp);
    }
    // Drops the references that the display's data and the renderer would otherwise keep after the
    // test.
    data->mRenderTargetTexture.reset();
    Renderer()->SetTexture(nullptr);

    // A mode outside the table is remembered but changes no blend state.
    Renderer()->SetBlendMode(2);
    // Mode 2 has just set the destination factor to one, where mode 0 would give the inverse
    // source alpha, so a fall back to mode 0 would show in the check below.
    Renderer()->SetBlendMode(7);
    EXPECT_EQ(data->mBlendMode, 7);
    EXPECT_EQ(RenderState(device, D3DRENDERSTATE_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    SetAssetManager(nullptr);
}

TEST_F(DisplayTest, SettingATextureRedoesTheAlphaTargetStages)
{
    REQUIRE_STAND_IN_DEVICES();
    SetAssetManager(mAssets);
    SetDisplay(800, 600, false);
    TPlatformData* data = Display()->GetData();
    std::shared_ptr<TTexture> target = TTexture::CreateEmpty(16, 16, true);
    std::shared_ptr<TTexture> image = TTexture::CreateEmpty(8, 8, true);
    ASSERT_TRUE(target && image);
    // Set before the blend mode, which chooses the stage settings by the target it finds.
    data->mRenderTargetTexture = target;
    data->mRenderTargetMode = 4;
    // No texture is set yet, so the colour comes from the diffuse alpha.
    Renderer()->SetBlendMode(0);
    EXPECT_EQ(StageState(data->mDevice, D3DTSS_COLORARG1), kDif | kRep);
    // SetBlendMode is not called again: setting the texture must itself switch the stage to the
    // texture's alpha. Otherwise the image would be drawn with the diffuse argument left from
    // before.
    Renderer()->SetTexture(image);
    EXPECT_EQ(StageState(data->mDevice, D3DTSS_COLORARG1), kTex | kRep);
    // Taking the texture away must switch the stage back, or it would go on reading a texture that
    // is no longer set.
    Renderer()->SetTexture(nullptr);
    EXPECT_EQ(StageState(data->mDevice, D3DTSS_COLORARG1), kDif | kRep);
    data->mRenderTargetTexture.reset();
    // The manager was installed for this test alone, so it is taken out again at the end.
    SetAssetManager(nullptr);
}
