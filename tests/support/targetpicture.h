// Pictures drawn through the renderer: a white render target, the caller's
// drawing inside a 2-D pass with normal blending, the pixels read back.
#pragma once

#include "../support/pngreference.h"
#include "../win32/displayfixture.h"

template <class TDraw> Picture DrawOverWhite(int width, int height, TDraw draw)
{
    Picture out;
    auto texture = TTexture::CreateEmpty(width, height, true);
    EXPECT_TRUE(texture);
    if (!texture)
        return out;
    TRenderer* renderer = TRenderer::Get();
    EXPECT_TRUE(renderer->BeginRenderTarget(texture, 0));
    renderer->Begin2d();
    renderer->FillRect(TRect(0, 0, width, height), TVec4(1, 1, 1, 1));
    renderer->SetBlendMode(TRenderer::kBlendNormal);
    draw();
    renderer->End2d();
    renderer->EndRenderTarget();
    out.width = width;
    out.height = height;
    out.argb = ReadTexture(texture, width, height);
    return out;
}
