// Calibration of the span vertex offsets: devices differ in which pixels a
// line lights, so one-pixel test spans are drawn with every combination of
// offsets and the combination that lights exactly the expected pixels wins.
#include "render/qmminivecdraw.h"
#include "render/ttexture.h"

namespace
{
constexpr int kWidth = 800;
constexpr int kHeight = 512;
constexpr int kCombinations = 128;
constexpr int kSmallBatch = 64;
constexpr int kMostUnlit = 75;
constexpr float kFallback[3] = {-0.75f, -0.75f, 0.25f};

// Combination i: x start index i / 32 (0..3), x end index (i / 4) % 8 (0..7),
// y index i % 4 (0..3); the offsets are index / 4 - 1, index / 4 - 1 and
// index / 4. Later combinations win ties.
void OffsetsOf(int i, float out[3])
{
    out[0] = float(i / 32) / 4.0f - 1.0f;
    out[1] = float(i / 4 % 8) / 4.0f - 1.0f;
    out[2] = float(i % 4) / 4.0f;
}

int Brightness(uint32_t pixel)
{
    return int((pixel & 0xFF) + (pixel >> 8 & 0xFF) + (pixel >> 16 & 0xFF));
}
} // namespace

void TQmMiniVecDraw::CalibrateOffsets()
{
    // A device that lights almost nothing gets one more try with short batches.
    while (RunCalibration())
    {
    }
}

bool TQmMiniVecDraw::RunCalibration()
{
    const std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(kWidth, kHeight, true);
    if (!texture)
        return false;
    TRenderer* renderer = TRenderer::Get();
    if (!renderer || !renderer->BeginRenderTarget(texture, 0))
    {
        SetOffsets(kFallback[0], kFallback[1], kFallback[2]);
        return false;
    }
    renderer->Begin2d();
    renderer->FillRect(TRect(0, 0, kWidth, 4), TVec4(0.0f, 0.0f, 0.0f, 0.0f));
    renderer->SetBlendMode(TRenderer::kBlendNormal);
    SetColor(0, TColor(255, 255, 255, 255), 1.0f);
    BeginTarget(0.0f, 0.0f, nullptr);
    mOriginX = mOriginY = 0;
    for (int i = 0; i < kCombinations; ++i)
    {
        float offsets[3];
        OffsetsOf(i, offsets);
        SetOffsets(offsets[0], offsets[1], offsets[2]);
        // Slot 0 paints through table 2; level 15 is its full colour.
        const int x = 4 * i + 1;
        EmitSpan(x, x + 1, 1, 15, 2);
        EmitSpan(x + 1, x + 2, 2, 15, 2);
    }
    EndTarget();
    renderer->End2d();
    renderer->EndRenderTarget();

    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!texture->Lock(pixels, pitch))
    {
        SetOffsets(kFallback[0], kFallback[1], kFallback[2]);
        return false;
    }
    int best = -1, bestBrightness = -1, unlit = 0;
    for (int i = 0; i < kCombinations; ++i)
    {
        bool exact = true, any = false;
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 4 * i; x < 4 * i + 4; ++x)
            {
                const bool lit = (pixels[y * pitch + x] & 0x00FFFFFF) != 0;
                const bool expected = (y == 1 && x == 4 * i + 1) || (y == 2 && x == 4 * i + 2);
                any |= lit;
                exact &= lit == expected;
            }
        }
        if (!any)
            ++unlit;
        if (!exact)
            continue;
        const int brightness =
            Brightness(pixels[pitch + 4 * i + 1]) + Brightness(pixels[2 * pitch + 4 * i + 2]);
        if (brightness >= bestBrightness)
        {
            best = i;
            bestBrightness = brightness;
        }
    }
    texture->Unlock();

    if (best >= 0)
    {
        float offsets[3];
        OffsetsOf(best, offsets);
        SetOffsets(offsets[0], offsets[1], offsets[2]);
        return false;
    }
    SetOffsets(kFallback[0], kFallback[1], kFallback[2]);
    if (unlit > kMostUnlit && mBatchSize != kSmallBatch)
    {
        mBatchSize = kSmallBatch;
        return true;
    }
    return false;
}
