// The screen transitions' cost on an 800 x 600 display.
//
// BM_TransitionFrame/<type>: one frame drawn half way through a transition of
// each type over a full-screen page: the layers, then the overlay (0 and 1
// the fade picture at half alpha, 2 the circle picture at half size with its
// four bands, 3 the gray snapshot, 4 the circle over the snapshot).
// BM_PageFrame is the reference: the same frame without a transition.
//
// BM_GraySnapshot: the gray conversion of one 800 x 600 snapshot, done once
// per snapshot transition; BM_CopySnapshot, a plain copy of the same pixels,
// is its reference. BM_SnapshotSetup: the whole start of a snapshot
// transition (the top layer drawn into a texture, locked and converted).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "app/tplatform.h"
#include "bench/render/benchdisplay.h"
#include "files/assetindex.h"
#include "game/framework/transitionwindow.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "ui/timage.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"

namespace
{

const char* const kFade = "ui/common/bg/fade";

// The window manager's base screen and one page layer with a full-screen
// picture, made once.
TWindowManager* EnsureScreen()
{
    EnsureBenchDisplay();
    static TWindowManager* wm = []
    {
        // The repository's sample content holds the transition pictures.
        std::filesystem::current_path(std::string(QM_BENCH_DATA) + "/..");
        ClearAssetIndex();
        BuildAssetIndex();
        TWindowManager* manager = TWindowManager::Get();
        if (!manager->GetBaseScreen())
            manager->SetBaseScreen(new TScreen);
        manager->GetBaseScreen()->SetSize(800, 600);
        auto* page = new TModalWindow;
        manager->PushModal(page);
        auto* image = new TImage;
        page->AddChild(image, false);
        std::shared_ptr<TTexture> picture = TTexture::CreateEmpty(800, 600, true);
        uint32_t* pixels = nullptr;
        int pitch = 0;
        if (picture && picture->Lock(pixels, pitch))
        {
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 800; ++x)
                    pixels[y * pitch + x] = 0xFF000000u | static_cast<uint32_t>(x * 255 / 800) << 16 |
                                            static_cast<uint32_t>(y * 255 / 600) << 8 | 0x40u;
            picture->Unlock();
        }
        image->SetTexture(picture, 1.0f);
        return manager;
    }();
    return wm;
}

void DrawFrame(TWindowManager* wm, TWindow* overlay)
{
    TRenderer* renderer = TRenderer::Get();
    if (!renderer->BeginDraw(false))
        return;
    for (TModalWindow* layer : wm->GetModalStack())
        layer->DrawTree(0);
    if (overlay)
        overlay->DrawTree(0);
    renderer->EndDraw(false);
}

void BM_PageFrame(benchmark::State& state)
{
    TWindowManager* wm = EnsureScreen();
    for (auto _ : state)
        DrawFrame(wm, nullptr);
}
BENCHMARK(BM_PageFrame)->Unit(benchmark::kMillisecond);

void BM_TransitionFrame(benchmark::State& state)
{
    TWindowManager* wm = EnsureScreen();
    const unsigned type = static_cast<unsigned>(state.range(0));
    TransitionWindow window;
    window.SetTexture(TTexture::Get(kFade), 1.0f);
    window.Setup("scripts/none.lua", type, 400, 300);
    // Half way, short of the swap.
    switch (type)
    {
    case 0:
        window.Step(125.0f);
        break;
    case 1:
        window.Step(500.0f);
        break;
    case 2:
        window.Step(70.0f);
        break;
    case 3:
        window.Step(600.0f);
        break;
    default:
        window.Step(500.0f);
        window.Step(1000.0f);
        window.Step(70.0f);
        break;
    }
    for (auto _ : state)
        DrawFrame(wm, &window);
    wm->RemoveOverlay(&window);
}
BENCHMARK(BM_TransitionFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

std::vector<uint32_t>& SnapshotPixels()
{
    static std::vector<uint32_t> pixels = []
    {
        std::vector<uint32_t> p(800 * 600);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u) >> 8;
        return p;
    }();
    return pixels;
}

void BM_CopySnapshot(benchmark::State& state)
{
    std::vector<uint32_t>& source = SnapshotPixels();
    std::vector<uint32_t> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopySnapshot)->Unit(benchmark::kMicrosecond);

void BM_GraySnapshot(benchmark::State& state)
{
    std::vector<uint32_t>& source = SnapshotPixels();
    std::vector<uint32_t> target(source.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        target = source;
        state.ResumeTiming();
        GraySnapshotPixels(target.data(), 800, 800, 600);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GraySnapshot)->Unit(benchmark::kMicrosecond);

void BM_SnapshotSetup(benchmark::State& state)
{
    TWindowManager* wm = EnsureScreen();
    for (auto _ : state)
    {
        TransitionWindow window;
        window.Setup("scripts/none.lua", 3, 400, 300);
        benchmark::DoNotOptimize(window.GetSnapshotTexture());
        wm->RemoveOverlay(&window);
    }
}
BENCHMARK(BM_SnapshotSetup)->Unit(benchmark::kMillisecond);

} // namespace
