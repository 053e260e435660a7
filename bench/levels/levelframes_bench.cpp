// The heaviest frame of each level kind on an 800 x 600 display, and SDL2's
// software renderer drawing the same pictures.
//
// The game runs in the benchmark's process as the executable runs it: its
// services, window types and main loop script over the repository's sample
// content, the engine clock stepped by hand, every event through the game's
// event loop. Each level is launched through the level manager from the main
// menu and played for a few seconds (in the hidden-object scene the tutorial's
// notes clicked away and an object clicked, the case file opened from the map's
// HUD); the moment whose frame took longest to draw is taken, the level
// launched again and brought to that moment, and then frozen there.
//
// BM_LevelFrame/<level>: that frame drawn by the window manager's layers and
// presented ("draw_ms" the drawing alone, without the present).
// BM_LevelFrameSdl/<level>: the reference, timed in the same run: every
// primitive the rasteriser was given for that frame (the stand-in records
// them on request), drawn by SDL2's software renderer into an 800 x 600
// surface: polygons with SDL_RenderGeometry, lines with SDL_RenderDrawLineF,
// with the same textures, vertex colours, filters, clips and blends (the
// subtractive blend, which SDL2 lacks, as its modulation).
// Goal: every level frame under a third of a 60 Hz frame, 5.56 ms.
//
// With QM_SCREENSHOT_DIR set, the frame of each level and the reference's
// picture of it are written there as <level>.png and <level>-sdl.png.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "app/tplatformevent.h"
#include "base/tclock.h"
#include "bench/render/benchdisplay.h"
#include "compat/testhooks.h"
#include "data/stringtable.h"
#include "files/assetindex.h"
#include "game/framework/gamemain.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/transitionmanager.h"
#include "game/framework/windowtypes.h"
#include "render/qmminivecdraw.h"
#include "render/trenderer.h"
#include "tests/support/platformaccess.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "win32/tplatformwin32.h"

namespace
{

constexpr int kW = 800, kH = 600;
constexpr uint32_t kTick = 16;        // one frame of game time
constexpr int kSampleEvery = 6;       // ticks between moments tried
constexpr int kSampledTicks = 6 * 40; // about four seconds of play

// The game on the benchmark display, the main menu open.
class Game
{
public:
    static Game& Get()
    {
        static Game game;
        return game;
    }

    bool Ready() const { return mReady; }

    void Tick()
    {
        StepManualTime(kTick);
        TPlatform::Get()->GetTaskList().Update(0);
        Send(kEventIdle, 0, 0, 0);
    }
    void Send(int type, int param, int x, int y)
    {
        TPlatformEvent event{type, param, x, y, 0};
        HandleGameEvent(event);
    }
    void Click(int x, int y)
    {
        Send(kEventMouseMove, 0, x, y);
        Send(kEventLeftDown, 0, x, y);
        Send(kEventLeftUp, 0, x, y);
    }
    // Launches the level and plays until its screen change is over.
    void Launch(const char* name)
    {
        LevelManager::Get()->Launch(name);
        for (int i = 0; i < 2000 && TransitionManager::Get()->IsBusy(); ++i)
            Tick();
        // The last step's messages delivered, the popped layers deleted.
        for (int i = 0; i < 3; ++i)
            Tick();
    }
    std::string Current() const { return LevelManager::Get()->GetCurrentLevel().CStr(); }

    // One frame as the window manager draws it: the layers from the topmost
    // opaque full-screen one up, then presented or not.
    bool Frame(bool present)
    {
        TRenderer* renderer = TRenderer::Get();
        if (!renderer->BeginDraw(false))
            return false;
        TWindowManager* wm = TWindowManager::Get();
        const std::vector<TModalWindow*>& stack = wm->GetModalStack();
        size_t start = 0;
        for (size_t i = stack.size(); i-- > 0;)
            if ((stack[i]->GetFlags() & kWindowOpaque) && stack[i]->GetWidth() == kW &&
                stack[i]->GetHeight() == kH)
            {
                start = i;
                break;
            }
        for (size_t i = start; i < stack.size(); ++i)
            stack[i]->DrawTree(0);
        renderer->EndDraw(present);
        return true;
    }

    // The fastest of a few draws of the current frame, in milliseconds.
    double DrawTime(int tries = 3)
    {
        double best = 1e9;
        for (int i = 0; i < tries; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            Frame(false);
            best = std::min(
                best,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }

private:
    Game()
    {
        EnsureBenchDisplay();
        std::filesystem::current_path(std::string(QM_BENCH_DATA) + "/..");
        // The player's store in a folder of this run's own.
        char folder[] = "/tmp/qm-levelframes-XXXXXX";
        if (!mkdtemp(folder))
            return;
        SetFileRoots(folder, folder, folder);
        ClearAssetIndex();
        BuildAssetIndex();
        TPlatform* platform = TPlatform::Get();
        TPlatformWin32* object = PlatformObjectOf(platform);
        if (!PlatformState(object).VecDraw())
        {
            PlatformState(object).VecDraw() = std::make_unique<TQmMiniVecDraw>();
            PlatformState(object).VecDraw()->CalibrateOffsets();
        }
        TPlatform::SetSetting("encryptionkey", "LevelFrames!");
        TPlatform::SetSetting("hittestchildren", "1");
        platform->GetStringTable()->ClearAndLoad("strings.xml");
        SetEngineTimeSource(nullptr);
        SetManualTime(1000);
        compat::test::SetForegroundWindow(PlatformState(object).Window());
        // As the game's main function starts it.
        for (const char* option :
             {"new_subtractive", "new_render_blend", "mac_use_hw_cursors", "texture_rectangle"})
            TRenderer::Get()->SetRenderOption(option, "1");
        TWindowManager* wm = TWindowManager::Get();
        wm->SetTranslateLabels(true);
        if (!wm->GetBaseScreen())
            wm->SetBaseScreen(new TScreen);
        wm->GetBaseScreen()->SetSize(kW, kH);
        CreateGameServices();
        Settings::Get()->CreateNewUser("Ann");
        RegisterWindowTypes();
        TGameState::Get()->SetState("sample_tutorial_asked", "1");
        mReady = wm->GetWindowScript() && wm->GetWindowScript()->RunMainLoop("Scripts/MainLoop.lua");
        for (int i = 0; i < 300 && TransitionManager::Get()->IsBusy(); ++i)
            Tick();
    }

    bool mReady = false;
};

// A level kind's level, and how the player reaches its heaviest part.
struct LevelCase
{
    const char* label; // the benchmark's argument name
    const char* level; // launched through the level manager
    std::function<void(Game&)> act = nullptr;
};

const std::vector<LevelCase>& Cases()
{
    static const std::vector<LevelCase> cases = {
        // The tutorial's first notes clicked away, then a click on the watch:
        // found, it flies to the list with its sparkles.
        {"hog_ginjointalley01", "hog_ginjointalley01",
         [](Game& g)
         {
             for (int i = 0; i < 4; ++i)
             {
                 g.Click(400, 300);
                 for (int k = 0; k < 30; ++k)
                     g.Tick();
             }
             g.Click(292, 318);
         }},
        {"tpg_letter01", "tpg_letter01"},
        {"mag_camera01", "mag_camera01"},
        {"plg_porter01", "plg_porter01"},
        {"hlg_headline01", "hlg_headline01"},
        {"wsg_docks01", "wsg_docks01"},
        {"swg_letter01", "swg_letter01"},
        {"pd3_darkroom01", "pd3_darkroom01"},
        {"pd1_darkroom01", "pd1_darkroom01"},
        {"pd2_darkroom01", "pd2_darkroom01"},
        {"map_city01", "map_city01"},
        {"rss_station01", "rss_station01"},
        {"dia_inspector01", "dia_inspector01"},
        // The case file, opened from the map's HUD.
        {"casefile", "map_city01",
         [](Game& g)
         {
             g.Click(678, 555);
             for (int i = 0; i < 5; ++i)
                 g.Tick();
         }},
        {"sco_01", "sco_01"},
        {"cut_intro01", "cut_intro01"},
    };
    return cases;
}

// The chosen moment of each case, and the reference's record of its frame.
struct Moment
{
    int tick = 0;
    double sampledMs = 0;
    std::vector<compat::test::RecordedDraw> draws;
    std::vector<uint32_t> picture; // the engine's frame, for the screenshot
};
std::map<std::string, Moment> gMoments;
const LevelCase* gAt = nullptr; // the case the game is frozen at

void Start(Game& game, const LevelCase& c, int ticks)
{
    game.Launch(c.level);
    if (c.act)
        c.act(game);
    for (int i = 0; i < ticks; ++i)
        game.Tick();
}

// Brings the game to the case's heaviest moment, finding it the first time.
const Moment* Reach(const LevelCase& c)
{
    Game& game = Game::Get();
    if (!game.Ready())
        return nullptr;
    auto found = gMoments.find(c.label);
    if (found != gMoments.end() && gAt == &c)
        return &found->second;
    if (found == gMoments.end())
    {
        Moment m;
        Start(game, c, 0);
        for (int t = 0; t <= kSampledTicks; ++t)
        {
            if (t % kSampleEvery == 0)
            {
                const double ms = game.DrawTime();
                if (ms > m.sampledMs)
                {
                    m.sampledMs = ms;
                    m.tick = t;
                }
            }
            game.Tick();
        }
        found = gMoments.emplace(c.label, std::move(m)).first;
    }
    Moment& m = found->second;
    Start(game, c, m.tick);
    gAt = &c;
    if (m.draws.empty())
    {
        compat::test::KeepPresentedFrames(true);
        compat::test::RecordDraws(true);
        game.Frame(true);
        m.draws = compat::test::TakeRecordedDraws();
        compat::test::RecordDraws(false);
        int w = 0, h = 0;
        m.picture = compat::test::LastPresentedFrame(&w, &h);
        compat::test::KeepPresentedFrames(false);
        if (w != kW || h != kH)
            m.picture.clear();
    }
    return &m;
}

void WritePicture(const std::string& name, const uint32_t* argb, int pitchWords)
{
    const char* dir = std::getenv("QM_SCREENSHOT_DIR");
    if (!dir || !argb)
        return;
    std::filesystem::create_directories(dir);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kW;
    image.height = kH;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> opaque(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            opaque[size_t(y) * kW + x] = argb[size_t(y) * pitchWords + x] | 0xFF000000u;
    png_image_write_to_file(&image, (std::string(dir) + "/" + name + ".png").c_str(), 0, opaque.data(), 0,
                            nullptr);
}

void BM_LevelFrame(benchmark::State& state, const LevelCase* c)
{
    const Moment* m = Reach(*c);
    if (!m)
    {
        state.SkipWithError("the game could not start on the sample content");
        return;
    }
    Game& game = Game::Get();
    state.counters["moment_ms"] = double(m->tick * kTick);
    state.counters["draw_ms"] = game.DrawTime(20);
    state.counters["primitives"] = double(m->draws.size());
    state.SetLabel(game.Current());
    for (auto _ : state)
        game.Frame(true);
    if (!m->picture.empty())
        WritePicture(c->label, m->picture.data(), kW);
}

// ---- SDL2's software renderer ------------------------------------------------------------

class SdlReplay
{
public:
    explicit SdlReplay(const std::vector<compat::test::RecordedDraw>& draws)
    {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        mSurface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        mRenderer = SDL_CreateSoftwareRenderer(mSurface);
        // The frame's target: the one drawn into most.
        std::map<const void*, int> counts;
        for (const auto& d : draws)
            if (d.targetWidth == kW && d.targetHeight == kH)
                ++counts[d.target];
        const void* target = nullptr;
        int most = 0;
        for (const auto& [t, n] : counts)
            if (n > most)
            {
                most = n;
                target = t;
            }
        for (const auto& d : draws)
            if (d.target == target)
                Add(d);
    }
    ~SdlReplay()
    {
        for (auto& [key, t] : mTextures)
            SDL_DestroyTexture(t);
        SDL_DestroyRenderer(mRenderer);
        SDL_FreeSurface(mSurface);
    }

    void Frame()
    {
        SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
        SDL_RenderSetClipRect(mRenderer, nullptr);
        SDL_RenderClear(mRenderer);
        for (const Step& s : mSteps)
        {
            if (s.clipped)
                SDL_RenderSetClipRect(mRenderer, &s.clip);
            else
                SDL_RenderSetClipRect(mRenderer, nullptr);
            if (s.lines)
            {
                SDL_SetRenderDrawBlendMode(mRenderer, s.mode);
                for (size_t i = 0; i + 1 < s.vertices.size(); i += 2)
                {
                    const SDL_Vertex& a = s.vertices[i];
                    const SDL_Vertex& b = s.vertices[i + 1];
                    SDL_SetRenderDrawColor(mRenderer, a.color.r, a.color.g, a.color.b, a.color.a);
                    // A horizontal span lights its first pixel to the one before its end.
                    if (a.position.y == b.position.y)
                        SDL_RenderDrawLineF(mRenderer, a.position.x, a.position.y, b.position.x - 1,
                                            b.position.y);
                    else
                        SDL_RenderDrawLineF(mRenderer, a.position.x, a.position.y, b.position.x,
                                            b.position.y);
                }
                continue;
            }
            if (s.texture)
                SDL_SetTextureBlendMode(s.texture, s.mode);
            else
                SDL_SetRenderDrawBlendMode(mRenderer, s.mode);
            SDL_RenderGeometry(mRenderer, s.texture, s.vertices.data(), int(s.vertices.size()),
                               s.indices.data(), int(s.indices.size()));
        }
        SDL_RenderPresent(mRenderer);
    }
    const SDL_Surface* Surface() const { return mSurface; }
    size_t Steps() const { return mSteps.size(); }

private:
    struct Step
    {
        bool lines = false;
        SDL_Texture* texture = nullptr;
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        bool clipped = false;
        SDL_Rect clip{};
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
    };

    static SDL_BlendMode Mode(compat::test::RecordedBlend blend)
    {
        switch (blend)
        {
        case compat::test::RecordedBlend::None:
            return SDL_BLENDMODE_NONE;
        case compat::test::RecordedBlend::Add:
            return SDL_BLENDMODE_ADD;
        case compat::test::RecordedBlend::Subtract:
        case compat::test::RecordedBlend::Multiply:
            return SDL_BLENDMODE_MOD;
        default:
            return SDL_BLENDMODE_BLEND;
        }
    }

    SDL_Texture* Texture(const compat::test::RecordedDraw& d)
    {
        if (!d.texture)
            return nullptr;
        const auto key = std::make_pair(static_cast<const void*>(d.texture.get()), d.linear);
        auto found = mTextures.find(key);
        if (found != mTextures.end())
            return found->second;
        SDL_Texture* t = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                           d.texture->width, d.texture->height);
        SDL_UpdateTexture(t, nullptr, d.texture->argb.data(), d.texture->width * 4);
        SDL_SetTextureScaleMode(t, d.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        mTextures[key] = t;
        return t;
    }

    void Add(const compat::test::RecordedDraw& d)
    {
        Step s;
        s.lines = d.kind != compat::test::RecordedDraw::Kind::Polygon;
        s.texture = s.lines ? nullptr : Texture(d);
        s.mode = Mode(d.blend);
        s.clip = SDL_Rect{int(d.scissor.left), int(d.scissor.top), int(d.scissor.right - d.scissor.left),
                          int(d.scissor.bottom - d.scissor.top)};
        s.clipped = !(s.clip.x <= 0 && s.clip.y <= 0 && s.clip.w >= kW && s.clip.h >= kH);
        // Pixel centres: Direct3D's on whole coordinates, SDL2's half way between them.
        for (const compat::test::RecordedVertex& v : d.vertices)
            s.vertices.push_back(SDL_Vertex{
                {v.x + 0.5f, v.y + 0.5f},
                {Uint8(v.diffuse >> 16), Uint8(v.diffuse >> 8), Uint8(v.diffuse), Uint8(v.diffuse >> 24)},
                {v.u, v.v}});
        if (d.kind == compat::test::RecordedDraw::Kind::Points)
        {
            for (const SDL_Vertex& v : std::vector<SDL_Vertex>(s.vertices))
                s.vertices.push_back(SDL_Vertex{{v.position.x + 1, v.position.y}, v.color, v.tex_coord});
        }
        for (int i = 1; !s.lines && i + 1 < int(s.vertices.size()); ++i)
            s.indices.insert(s.indices.end(), {0, i, i + 1});
        mSteps.push_back(std::move(s));
    }

    SDL_Surface* mSurface = nullptr;
    SDL_Renderer* mRenderer = nullptr;
    std::map<std::pair<const void*, bool>, SDL_Texture*> mTextures;
    std::vector<Step> mSteps;
};

void BM_LevelFrameSdl(benchmark::State& state, const LevelCase* c)
{
    const Moment* m = Reach(*c);
    if (!m || m->draws.empty())
    {
        state.SkipWithError("the level's frame could not be recorded");
        return;
    }
    SdlReplay sdl(m->draws);
    state.counters["primitives"] = double(sdl.Steps());
    for (auto _ : state)
        sdl.Frame();
    WritePicture(std::string(c->label) + "-sdl", static_cast<const uint32_t*>(sdl.Surface()->pixels),
                 sdl.Surface()->pitch / 4);
}

// Ours and the reference side by side, level by level.
const bool gRegistered = []
{
    for (const LevelCase& c : Cases())
    {
        benchmark::RegisterBenchmark((std::string("BM_LevelFrame/") + c.label).c_str(), BM_LevelFrame, &c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_LevelFrameSdl/") + c.label).c_str(), BM_LevelFrameSdl,
                                     &c)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
