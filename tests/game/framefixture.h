// The frame the window manager's layers draw, read back from the back buffer,
// for tests that look at what the player sees.
#pragma once

#include <cstdint>

#include "render/trenderer.h"
#include "tests/support/pngreference.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "win32/dxcontext.h"
#include "win32/dxdisplayhandler.h"

// Every layer drawn as a frame draws it; an empty picture when the frame
// could not be drawn or read.
inline Picture DrawLayersFrame(TWindowManager* manager)
{
    Picture screen;
    TRenderer* renderer = TRenderer::Get();
    if (!renderer->BeginDraw(false))
        return screen;
    for (TModalWindow* layer : manager->GetModalStack())
        layer->DrawTree(0);
    IDirectDrawSurface7* back = renderer->GetDisplayHandler()->GetContext()->GetBackBuffer();
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    if (back && SUCCEEDED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
    {
        screen.width = 800;
        screen.height = 600;
        for (int y = 0; y < 600; ++y)
        {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(desc.lpSurface) +
                                                                y * desc.lPitch);
            for (int x = 0; x < 800; ++x)
                screen.argb.push_back(row[x] | 0xFF000000u);
        }
        back->Unlock(nullptr);
    }
    renderer->EndDraw(false);
    return screen;
}
