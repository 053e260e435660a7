// The sample study's cost on an 800 x 600 display.
//
// BM_StudyFrame/1: one frame of the sample scene (the room, its objects and
// shadows, the lighting veil and the HUD with its text) drawn by the scene
// view through the engine's renderer and presented; /0 the same frame drawn
// but not presented, which tells the drawing from the presentation's copies.
// The second argument is the number of threads the rasteriser shares a frame
// among (0: as many as it takes by itself). Times are wall-clock times, with
// the CPU time of every thread of the process beside them. BM_StudyFrameSdl is the
// reference, timed in the same run: SDL2's software renderer drawing the same
// pictures at the same places and alpha into an 800 x 600 surface (the HUD's
// text aside, which SDL2 has no way to draw). Goal: the engine at most half
// the reference's time.
//
// BM_LevelFrameOnScreen: the same frame put on a real screen, windowed and full
// screen, through each of two ways to the screen (see there).
//
// BM_MouseMoveHitTest: the hit test one mouse move makes over a room of 60
// objects (the study's 17 repeated): every object asked, highest index
// first, at a point of a path across the room. Goal: under 5 us, with no
// allocation (the "allocs" counter must read 0).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/tplatform.h"
#include "bench/render/benchdisplay.h"
#include "bench/support/alloc_count.h"
#include "compat/testhooks.h"
#include "compat/video/rasterqueue.h"
#include "data/stringtable.h"
#include "files/assetindex.h"
#include "game/framework/levelmanager.h"
#include "game/hidden/hiddenobject.h"
#include "game/hidden/hiddenview.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "render/qmminivecdraw.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "tests/support/platformaccess.h"
#include "ui/tluaobject.h"
#include "win32/tplatformwin32.h"

namespace
{

// The study's level table and its objects, built as the scene controller
// builds them, on the benchmark display over the repository's sample content.
struct Study
{
    lua_State* L = nullptr;
    std::unique_ptr<TLuaTable> level;
    std::vector<std::shared_ptr<HiddenObject>> objects;
    // The records of the room, to repeat for larger rooms.
    std::vector<std::unique_ptr<TLuaTable>> records;
    TString folder;
    std::unique_ptr<HiddenView> view;

    Study()
    {
        EnsureBenchDisplay();
        std::filesystem::current_path(std::string(QM_BENCH_DATA) + "/..");
        ClearAssetIndex();
        BuildAssetIndex();
        TPlatformWin32* platform = PlatformObjectOf(TPlatform::Get());
        if (!PlatformState(platform).VecDraw())
        {
            PlatformState(platform).VecDraw() = std::make_unique<TQmMiniVecDraw>();
            PlatformState(platform).VecDraw()->CalibrateOffsets();
        }
        TPlatform::Get()->GetStringTable()->ClearAndLoad("strings.xml");

        L = lua_open();
        std::ifstream in("assets/scripts/flow01.lua", std::ios::binary);
        const std::string flow((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (luaL_loadbuffer(L, flow.data(), flow.size(), "flow01.lua") != 0 || lua_pcall(L, 0, 1, 0) != 0)
            return;
        TLuaTable levels(L);
        for (int i = 1; i <= levels.GetCount() && !level; ++i)
        {
            std::unique_ptr<TLuaTable> entry(levels.GetTableAt(i));
            if (entry && entry->GetString("name") == "hog_ginjointalley01")
                level = entry->GetTable("table");
        }
        if (!level)
            return;
        std::unique_ptr<TLuaTable> rooms(level->GetTable("assets"));
        std::unique_ptr<TLuaTable> room(rooms ? rooms->GetTableAt(1) : nullptr);
        std::unique_ptr<TLuaTable> list(room ? room->GetTable("objects") : nullptr);
        if (!list)
            return;
        folder = room->GetString("folder");
        for (int j = 1; j <= list->GetCount(); ++j)
            records.emplace_back(list->GetTableAt(j));
        objects = Make(static_cast<int>(records.size()), false);

        view = std::make_unique<HiddenView>();
        view->SetObjects(objects, static_cast<int>(objects.size()));
        view->Build(*level);
    }

    // `count` objects from the room's records in order, over again as
    // needed; the scenery backdrop only when asked for.
    std::vector<std::shared_ptr<HiddenObject>> Make(int count, bool findablesOnly) const
    {
        std::vector<std::shared_ptr<HiddenObject>> made;
        for (size_t j = 0; static_cast<int>(made.size()) < count && !records.empty(); ++j)
        {
            const TLuaTable& record = *records[j % records.size()];
            if (findablesOnly && record.GetString("type") == "scenery")
                continue;
            std::shared_ptr<HiddenObject> object = HiddenObject::Create();
            object->Load(record, folder);
            object->SetLayer(static_cast<int>(j % records.size()));
            object->SetIndex(static_cast<int>(made.size()));
            made.push_back(object);
        }
        return made;
    }
};

Study& GetStudy()
{
    static Study study;
    return study;
}

void BM_StudyFrame(benchmark::State& state)
{
    Study& study = GetStudy();
    if (!study.view)
    {
        state.SkipWithError("the study's level table could not be read");
        return;
    }
    TRenderer* renderer = TRenderer::Get();
    const bool present = state.range(0) != 0;
    compat::raster::DrawQueue::SetThreads(static_cast<int>(state.range(1)));
    state.SetLabel("threads: " + std::to_string(compat::raster::DrawQueue::Threads()));
    for (auto _ : state)
    {
        if (!renderer->BeginDraw(false))
        {
            state.SkipWithError("no frame");
            return;
        }
        study.view->Draw();
        renderer->EndDraw(present);
    }
    compat::raster::DrawQueue::SetThreads(0);
}
BENCHMARK(BM_StudyFrame)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 4})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// One level frame drawn and put on a real screen, the way the game shows it:
// {path, full screen}, path 0 the window's own surface, 1 a streaming texture
// of an SDL renderer; in an 800 x 600 window, or full screen with the picture
// scaled to the screen (1024 x 768 under `xvfb-run -s "-screen 0 1024x768x24"`).
// The counters split the time into the draw and the present (the copy to the
// front buffer and the way to the screen), in real time and in the process's
// CPU time (the present's real time includes waiting for the X server). Needs
// SDL_VIDEODRIVER=x11; skipped headless. Goal: the present never more than the
// draw.
void BM_LevelFrameOnScreen(benchmark::State& state)
{
    Study& study = GetStudy();
    if (!study.view)
    {
        state.SkipWithError("the study's level table could not be read");
        return;
    }
    compat::test::SetPresentPath(state.range(0) ? compat::test::PresentPath::StreamingTexture
                                                : compat::test::PresentPath::WindowSurface);
    if (!ShowBenchDisplay(state.range(1) != 0))
    {
        state.SkipWithError("needs a display: SDL_VIDEODRIVER=x11 under xvfb-run");
        return;
    }
    TRenderer* renderer = TRenderer::Get();
    using Clock = std::chrono::steady_clock;
    Clock::duration draw{}, present{};
    // CPU time of the whole process, the renderer's threads included.
    std::clock_t drawCpu = 0, presentCpu = 0;
    for (auto _ : state)
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
        const Clock::time_point start = Clock::now();
        const std::clock_t startCpu = std::clock();
        if (!renderer->BeginDraw(false))
        {
            state.SkipWithError("no frame");
            break;
        }
        study.view->Draw();
        // The rasteriser draws a frame's primitives together: counted with the draw.
        compat::raster::FlushPendingDraws();
        const Clock::time_point drawn = Clock::now();
        const std::clock_t drawnCpu = std::clock();
        renderer->EndDraw(true);
        const Clock::time_point shown = Clock::now();
        draw += drawn - start;
        present += shown - drawn;
        drawCpu += drawnCpu - startCpu;
        presentCpu += std::clock() - drawnCpu;
    }
    const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["draw_ms"] = std::chrono::duration<double, std::milli>(draw).count() / n;
    state.counters["present_ms"] = std::chrono::duration<double, std::milli>(present).count() / n;
    state.counters["draw_cpu_ms"] = 1000.0 * static_cast<double>(drawCpu) / CLOCKS_PER_SEC / n;
    state.counters["present_cpu_ms"] = 1000.0 * static_cast<double>(presentCpu) / CLOCKS_PER_SEC / n;
    ShowBenchDisplay(false);
    compat::test::SetPresentPath(compat::test::PresentPath::WindowSurface);
}
BENCHMARK(BM_LevelFrameOnScreen)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The pictures the view's sprite tree draws, in drawing order, with where
// and how: the reference draws the same list.
struct Drawn
{
    std::shared_ptr<TTexture> picture;
    SDL_FRect place;
    float alpha;
};

void Collect(const TSprite& sprite, const TDrawSpec& parent, std::vector<Drawn>& out)
{
    if (!sprite.IsVisible())
        return;
    const TDrawSpec spec = TDrawSpec::Combine(sprite.GetSpec(), parent);
    if (spec.mAlpha <= 0.0f)
        return;
    // Children with negative layers draw behind the sprite's own picture.
    auto children = [&](bool behind)
    {
        for (const std::shared_ptr<TSprite>& child : sprite.GetChildren())
            if ((child->GetLayer() < 0) == behind)
                Collect(*child, spec, out);
    };
    children(true);
    if (std::shared_ptr<TTexture> picture = sprite.GetTexture())
    {
        const float w = static_cast<float>(picture->GetWidth()) * spec.mMatrix[0].x;
        const float h = static_cast<float>(picture->GetHeight()) * spec.mMatrix[1].y;
        float left = spec.mMatrix[2].x - w / 2, top = spec.mMatrix[2].y - h / 2;
        if (spec.mFlags & TDrawSpec::kRegPoint)
        {
            left = spec.mMatrix[2].x - spec.mRegPoint.x;
            top = spec.mMatrix[2].y - spec.mRegPoint.y;
        }
        if (w > 0 && h > 0)
            out.push_back({picture, SDL_FRect{left, top, w, h}, spec.mAlpha});
    }
    children(false);
}

struct SdlStudy
{
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    struct Quad
    {
        SDL_Texture* texture;
        SDL_FRect place;
    };
    std::vector<Quad> quads;
    std::vector<SDL_Texture*> textures;

    explicit SdlStudy(const Study& study)
    {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        surface = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        std::vector<Drawn> drawn;
        Collect(*study.view->GetRoot(), TDrawSpec(), drawn);
        for (const Drawn& d : drawn)
        {
            uint32_t* pixels = nullptr;
            int pitch = 0;
            if (!d.picture->Lock(pixels, pitch))
                continue;
            const int w = d.picture->GetWidth(), h = d.picture->GetHeight();
            std::vector<uint32_t> copy(size_t(w) * h);
            const bool alpha = d.picture->HasAlpha();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    copy[size_t(y) * w + x] =
                        alpha ? pixels[size_t(y) * pitch + x] : pixels[size_t(y) * pitch + x] | 0xFF000000u;
            d.picture->Unlock();
            SDL_Surface* s =
                SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
            SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
            SDL_FreeSurface(s);
            SDL_SetTextureBlendMode(t, alpha || d.alpha < 1.0f ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_SetTextureAlphaMod(t, static_cast<Uint8>(d.alpha * 255.0f + 0.5f));
            textures.push_back(t);
            quads.push_back({t, d.place});
        }
    }

    ~SdlStudy()
    {
        for (SDL_Texture* t : textures)
            SDL_DestroyTexture(t);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }

    void Frame()
    {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Quad& q : quads)
            SDL_RenderCopyF(renderer, q.texture, nullptr, &q.place);
        SDL_RenderPresent(renderer);
    }
};

void BM_StudyFrameSdl(benchmark::State& state)
{
    Study& study = GetStudy();
    if (!study.view)
    {
        state.SkipWithError("the study's level table could not be read");
        return;
    }
    SdlStudy sdl(study);
    state.counters["pictures"] = static_cast<double>(sdl.quads.size());
    for (auto _ : state)
        sdl.Frame();
}
BENCHMARK(BM_StudyFrameSdl)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_MouseMoveHitTest(benchmark::State& state)
{
    Study& study = GetStudy();
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::shared_ptr<HiddenObject>> room = study.Make(count, true);
    if (static_cast<int>(room.size()) != count)
    {
        state.SkipWithError("the study's records could not be read");
        return;
    }
    std::vector<HiddenObject*> objects;
    for (const std::shared_ptr<HiddenObject>& object : room)
        objects.push_back(object.get());
    // A path across the room above the HUD, over objects and between them.
    std::vector<std::pair<int, int>> path;
    for (int i = 0; i < 256; ++i)
        path.emplace_back(40 + (i * 37) % 720, 60 + (i * 53) % 380);
    const TDrawSpec identity;
    size_t step = 0;
    int hits = 0;
    const uint64_t before = AllocationCount();
    for (auto _ : state)
    {
        const auto& [x, y] = path[step++ & 255];
        for (int i = count - 1; i >= 0; --i)
            hits += objects[i]->HitTest(x, y, identity, 0, -1) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    const uint64_t allocations = AllocationCount() - before;
    state.counters["allocs"] = static_cast<double>(allocations);
    state.counters["hits/move"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    if (allocations != 0)
        state.SkipWithError("a mouse move allocated");
}
BENCHMARK(BM_MouseMoveHitTest)->Arg(17)->Arg(60)->Unit(benchmark::kMicrosecond);

} // namespace
