// The window system's costs with a tree of 500 windows: routing one mouse move
// and drawing one full frame, each beside a reference measured in the same run
// (a bare hit test; a frame of the base screen alone); and the engine's
// processor use over 10 s of a static screen, headless, beside the event fetch
// alone and the fetch's idle sleep alone.
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "app/tplatform.h"
#include "app/tplatformevent.h"
#include "compat/testhooks.h"
#include "compat/window/windows.h"
#include "render/trenderer.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowhost.h"
#include "ui/twindowmanager.h"
#include "win32/tplatformwin32.h"

namespace
{

// A display that draws nothing and a clock that moves a frame per call.
class NullHost : public TWindowHost
{
public:
    uint32_t GetTime() override { return now; }
    bool IsForeground() override { return true; }
    bool IsHosted() override { return false; }
    bool IsFrameReady() override { return true; }
    bool IsDisplayReady() override { return true; }
    int GetMouseMode() override { return 0; }
    void Quit(int) override {}
    void AddPlatformTask(TTask*) override {}
    void RemovePlatformTask(TTask*) override {}
    void UpdatePlatformTasks(int) override {}
    bool BeginDraw() override { return true; }
    void EndDraw() override {}
    TRect GetViewport() override { return viewports.empty() ? TRect(0, 0, 800, 600) : viewports.back(); }
    void PushViewport(const TRect& rect) override { viewports.push_back(rect); }
    void PopViewport() override { viewports.pop_back(); }
    void PushClipRect(const TRect&) override {}
    void PopClipRect() override {}
    void FillRect(const TRect&, const TVec4&) override {}

    uint32_t now = 1000;
    std::vector<TRect> viewports;
};

// A window that answers mouse moves (so routing stops where the hit lands).
class MoveTaker : public TWindow
{
public:
    bool OnMouseMove(const TWindowPoint&) override { return true; }
};

// 20 panels of 24 children each, plus the panels' own layer: 500 windows.
// Every panel covers the screen in a grid cell; children tile the panel.
void BuildTree(TModalWindow* layer, int panels = 20, int children = 24)
{
    for (int p = 0; p < panels; ++p)
    {
        auto* panel = new TWindow;
        int col = p % 5, row = p / 5;
        panel->MoveTo(col * 160, row * 150);
        panel->SetSize(160, 150);
        layer->AddChild(panel, false);
        for (int c = 0; c < children; ++c)
        {
            TWindow* child = c == 0 ? new MoveTaker : new TWindow;
            child->MoveTo((c % 6) * 26, (c / 6) * 37);
            child->SetSize(26, 37);
            panel->AddChild(child, false);
        }
    }
}

struct Scene
{
    NullHost host;
    TWindowManager* manager;
    TModalWindow* layer;

    explicit Scene(bool withTree = true)
    {
        manager = new TWindowManager(&host);
        manager->SetBaseScreen(new TScreen);
        layer = new TModalWindow;
        manager->PushModal(layer);
        if (withTree)
            BuildTree(layer);
        else
            BuildTree(layer, 0, 0);
    }
    ~Scene() { delete manager; }
};

void BM_RouteMouseMove500(benchmark::State& state)
{
    Scene scene;
    // The first child added to the last panel lies at the back of both lists,
    // so the hit test walks past every earlier sibling.
    TPlatformEvent move{kEventMouseMove, 0, 4 * 160 + 5, 3 * 150 + 5, 0};
    for (auto _ : state)
    {
        TPlatformEvent e = move;
        scene.manager->HandleEvent(e);
    }
}
BENCHMARK(BM_RouteMouseMove500);

void BM_HitTestOnly500(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.layer->HitTest({4 * 160 + 5, 3 * 150 + 5}, -1));
}
BENCHMARK(BM_HitTestOnly500);

void DrawFrames(benchmark::State& state, bool withTree)
{
    Scene scene(withTree);
    for (auto _ : state)
    {
        scene.host.now += 12;
        scene.manager->SetDirty();
        scene.manager->Draw();
    }
}

void BM_DrawFrame500(benchmark::State& state)
{
    DrawFrames(state, true);
}
BENCHMARK(BM_DrawFrame500);

void BM_DrawFrameBaseScreenOnly(benchmark::State& state)
{
    DrawFrames(state, false);
}
BENCHMARK(BM_DrawFrameBaseScreenOnly);

// One idle event over a static 500-window screen: what the window manager adds
// to each pass of the event loop while nothing changes.
void BM_IdleEvent500(benchmark::State& state)
{
    Scene scene;
    TPlatformEvent idle{kEventIdle, 0, 0, 0, 0};
    scene.manager->HandleEvent(idle); // draws the one frame the screen needs
    for (auto _ : state)
    {
        scene.host.now += 1;
        TPlatformEvent e = idle;
        scene.manager->HandleEvent(e);
    }
}
BENCHMARK(BM_IdleEvent500);

// A full frame through the real renderer, headless (software device): the
// tree's viewports and clips between BeginDraw and EndDraw, against the empty
// frame as reference.
void RendererFrames(benchmark::State& state, bool withTree)
{
    compat::test::Reset();
    auto* platform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
    platform->CreateAppWindow();
    platform->SetDisplayMode(800, 600, false);
    TWindowManager* manager = platform->GetWindowManager();
    auto* layer = new TModalWindow;
    manager->PushModal(layer);
    if (withTree)
        BuildTree(layer);
    TRenderer* renderer = TRenderer::Get();
    for (auto _ : state)
    {
        if (!renderer->BeginDraw(false))
        {
            state.SkipWithError("no display");
            break;
        }
        manager->GetBaseScreen()->DrawTree(0);
        layer->DrawTree(0);
        renderer->EndDraw(true);
    }
    TRenderer::Shutdown();
    DestroyPlatform(platform);
    compat::test::Reset();
}

void BM_RendererFrame500(benchmark::State& state)
{
    RendererFrames(state, true);
}
BENCHMARK(BM_RendererFrame500)->Unit(benchmark::kMicrosecond);

void BM_RendererFrameEmpty(benchmark::State& state)
{
    RendererFrames(state, false);
}
BENCHMARK(BM_RendererFrameEmpty)->Unit(benchmark::kMicrosecond);

// The engine as the game runs it, headless: the platform's event fetch and
// the window manager's handling of every event, over a static screen.
enum class IdleLoop
{
    Engine,    // event fetch and window manager
    FetchOnly, // the event fetch alone
    SleepOnly  // the fetch's 1 ms idle sleep alone
};

void IdleRun(benchmark::State& state, IdleLoop loop)
{
    compat::test::Reset();
    auto* platform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
    TPlatformWin32* object = PlatformObjectOf(platform);
    platform->CreateAppWindow();
    compat::test::SetForegroundWindow(object->GetWindow());
    platform->SetDisplayMode(800, 600, false);
    TWindowManager* manager = platform->GetWindowManager();
    auto* layer = new TModalWindow;
    manager->PushModal(layer);
    BuildTree(layer);
    TPlatformEvent event{};
    platform->GetEvent(&event); // the first fetch waits half a second

    const uint32_t seconds = static_cast<uint32_t>(state.range(0));
    double cpu = 0;
    double wall = 0;
    int64_t events = 0;
    const int framesBefore = compat::test::PresentedFrameCount();
    for (auto _ : state)
    {
        std::clock_t c0 = std::clock();
        uint32_t t0 = platform->GetTime();
        while (platform->GetTime() - t0 < seconds * 1000)
        {
            if (loop == IdleLoop::SleepOnly)
                platform->Sleep(1);
            else
                platform->GetEvent(&event);
            if (loop == IdleLoop::Engine)
                manager->HandleEvent(event);
            ++events;
        }
        cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        wall = (platform->GetTime() - t0) / 1000.0;
    }
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    state.counters["events"] = static_cast<double>(events);
    state.counters["frames"] = compat::test::PresentedFrameCount() - framesBefore;
    DestroyPlatform(platform);
    compat::test::Reset();
}

void BM_IdleStaticScreen(benchmark::State& state)
{
    IdleRun(state, IdleLoop::Engine);
}
BENCHMARK(BM_IdleStaticScreen)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleEventFetchOnly(benchmark::State& state)
{
    IdleRun(state, IdleLoop::FetchOnly);
}
BENCHMARK(BM_IdleEventFetchOnly)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleSleepOnly(benchmark::State& state)
{
    IdleRun(state, IdleLoop::SleepOnly);
}
BENCHMARK(BM_IdleSleepOnly)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
