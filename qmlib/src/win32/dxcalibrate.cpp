// The display handler's texture factory and the pixel-offset calibration,
// which finds the sub-pixel offset of the 2-D projection at which texels land
// exactly on pixels.
#include "render/tdrawspec.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxtexturedata.h"

namespace
{

// Steps through the calibration's draw positions: 16 pixels apart, wrapping
// past x 784 and ending past y 496.
struct TCalibrationCursor
{
    int x = 0;
    int y = 0;
    bool Next()
    {
        x += 16;
        if (x > 784)
        {
            x = 0;
            y += 16;
        }
        return y <= 496;
    }
};

} // namespace

TTextureData* TDxDisplayHandler::CreateTextureData()
{
    return new TDxTextureData();
}

void TDxDisplayHandler::CalibratePixelOffset()
{
    TPlatformData& data = *mData;
    if (data.mCalibrated)
    {
        return;
    }
    data.mCalibrated = true;
    TRenderer* renderer = TRenderer::Get();

    auto clearScreen = [&]()
    {
        renderer->PushClipRect(data.mDisplayRect);
        renderer->FillRect(data.mDisplayRect, TVec4(0, 0, 0, 1), nullptr);
        renderer->PopClipRect();
    };

    // A white 16 x 16 image with black texels in two opposite corners.
    std::shared_ptr<TTexture> small = TTexture::CreateEmpty(16, 16, false);
    if (!small)
    {
        return;
    }
    renderer->FillRect(TRect(0, 0, 16, 16), TVec4(1, 1, 1, 1), small);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!small->Lock(pixels, pitch))
    {
        clearScreen();
        return;
    }
    pixels[0] &= 0xFF000000u;
    pixels[15 * pitch + 15] &= 0xFF000000u;
    small->Unlock();

    std::shared_ptr<TTexture> large = TTexture::CreateEmpty(1024, 512, true);
    if (!large)
    {
        clearScreen();
        return;
    }
    renderer->FillRect(TRect(0, 0, 512, 512), TVec4(1, 0, 0, 1), large);
    if (!renderer->BeginRenderTarget(large, 0))
    {
        // Runs again after the next display set-up.
        data.mCalibrated = false;
        return;
    }
    renderer->Begin2d();
    renderer->SetTextureFilter(0);
    TCalibrationCursor at;
    for (int i = 0; i < 10; ++i)
    {
        data.mPixelOffset = static_cast<float>(i * 0.1 - 0.5);
        TDrawSpec spec(TVec2(static_cast<float>(at.x), static_cast<float>(at.y)), 1.0f, 1.0f,
                       TDrawSpec::kRegPoint);
        small->Draw(spec);
        if (!at.Next())
        {
            break;
        }
    }
    renderer->SetTextureFilter(1);
    renderer->End2d();
    renderer->EndRenderTarget();

    // The first offset whose copy shows both black corners on their pixels wins.
    bool found = false;
    if (large->Lock(pixels, pitch))
    {
        TCalibrationCursor test;
        for (int j = 0; j < 10; ++j)
        {
            data.mPixelOffset = static_cast<float>(j * 0.1 - 0.5);
            uint32_t a = pixels[test.y * pitch + test.x] & 0x00FFFFFFu;
            uint32_t b = pixels[(test.y + 15) * pitch + test.x + 15] & 0x00FFFFFFu;
            if (a == 0 && b == 0)
            {
                found = true;
                break;
            }
            if (!test.Next())
            {
                break;
            }
        }
        large->Unlock();
    }
    if (!found)
    {
        data.mPixelOffset = -0.5f;
    }
    clearScreen();
}
