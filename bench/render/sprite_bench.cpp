// The sprite tree's cost per frame and the animation scripts' memory.
//
// BM_SpriteTreeFrame: one frame of a tree of 1,000 sprites on an 800 x 600
// display, half of them animated sprites playing a looping script: the task
// pass that resumes the due coroutines, then the draw of the whole tree. The
// counter "per_sprite" is the cost of one sprite.
//
// BM_AnimatedSpriteScriptMemory: the script memory held by N animated sprites
// playing the default script (each has its own script state), counted
// through the script runtime's memory hook; BM_BareScriptStateMemory is the
// reference, an engine script state with its libraries and nothing run in it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/tplatform.h"
#include "base/tclock.h"
#include "bench/render/benchdisplay.h"
#include "files/assetindex.h"
#include "lua/lua.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/trenderer.h"
#include "ui/tscript.h"

namespace
{

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample lamp's sheet, a looping animation and one with the default
// script, as memory files.
void RegisterAnimations()
{
    static const std::string sheet = ReadFile(std::string(QM_BENCH_DATA) + "/../assets/anim/lamp.png");
    static const std::string looping = R"(<sequence><img name="lamp.png"/><framelist>
        <frame x="0" w="16" h="16" regx="8" regy="8"/><frame x="16" w="16" h="16"/>
        <frame x="32" w="16" h="16"/><frame x="48" w="16" h="16"/></framelist>
        <script luascript="function DoAnim() delay(16); while true do frames{1,2,3,4}; end end"/></sequence>)";
    static const std::string plain = R"(<sequence><img name="lamp.png"/><framelist>
        <frame x="0" w="16" h="16" regx="8" regy="8"/><frame x="16" w="16" h="16"/>
        <frame x="32" w="16" h="16"/><frame x="48" w="16" h="16"/></framelist></sequence>)";
    RegisterMemoryFile("bench/lamp.png", sheet.data(), sheet.size());
    RegisterMemoryFile("bench/looping.xml", looping.data(), looping.size());
    RegisterMemoryFile("bench/plain.xml", plain.data(), plain.size());
}

void BM_SpriteTreeFrame(benchmark::State& state)
{
    EnsureBenchDisplay();
    RegisterAnimations();
    SetEngineTimeSource(nullptr);
    SetManualTime(1000);
    std::shared_ptr<TAnimatedTexture> animation = TAnimatedTexture::Get("bench/looping.xml");
    std::shared_ptr<TTexture> image = TTexture::Get("bench/lamp.png");
    if (!animation || !image)
    {
        state.SkipWithError("the bench animation did not load");
        return;
    }

    // Ten groups of a hundred sprites, every other one animated.
    const int kSprites = 1000;
    std::shared_ptr<TSprite> root = TSprite::Create(0);
    for (int g = 0; g < 10; ++g)
    {
        std::shared_ptr<TSprite> group = TSprite::Create(g % 3 - 1);
        group->SetPosition(static_cast<float>(40 + 72 * g), 20.0f);
        root->AddChild(group);
        for (int i = 0; i < 100; ++i)
        {
            std::shared_ptr<TSprite> sprite;
            if (i % 2 == 0)
            {
                std::shared_ptr<TAnimatedSprite> animated = TAnimatedSprite::Create(i % 5);
                animated->SetTexture(animation);
                animated->Play("DoAnim");
                sprite = animated;
            }
            else
            {
                sprite = TSprite::Create(i % 5, image);
            }
            sprite->SetPosition(static_cast<float>(i % 4 * 16), static_cast<float>(i / 4 * 22));
            group->AddChild(sprite);
        }
    }

    TRenderer* renderer = TRenderer::Get();
    TTaskList& tasks = TPlatform::Get()->GetTaskList();
    for (auto _ : state)
    {
        StepManualTime(16);
        tasks.Update(0);
        renderer->BeginDraw(false);
        renderer->Begin2d();
        root->Draw(TDrawSpec(), -1);
        renderer->End2d();
        renderer->EndDraw(false);
    }
    state.counters["per_sprite"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSprites,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    root.reset();
    SetEngineTimeSource(nullptr);
}
BENCHMARK(BM_SpriteTreeFrame)->Unit(benchmark::kMillisecond);

// Live bytes of every script state, through the process-wide memory hook.
long gScriptBytes = 0;

void* CountingAlloc(void*, void* block, size_t oldsize, size_t newsize, int, int)
{
    gScriptBytes += static_cast<long>(newsize) - (block ? static_cast<long>(oldsize) : 0);
    if (newsize == 0)
    {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newsize);
}

void ReportScriptMemory(benchmark::State& state, long bytes, int count)
{
    state.counters["script_KB_each"] = static_cast<double>(bytes) / count / 1024.0;
    state.counters["script_MB_all"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_AnimatedSpriteScriptMemory(benchmark::State& state)
{
    EnsureBenchDisplay();
    RegisterAnimations();
    const int count = static_cast<int>(state.range(0));
    std::shared_ptr<TAnimatedTexture> animation = TAnimatedTexture::Get("bench/plain.xml");
    if (!animation)
    {
        state.SkipWithError("the bench animation did not load");
        return;
    }
    long held = 0;
    for (auto _ : state)
    {
        lua_setallochook(CountingAlloc, nullptr);
        gScriptBytes = 0;
        std::vector<std::shared_ptr<TAnimatedSprite>> sprites;
        for (int i = 0; i < count; ++i)
        {
            std::shared_ptr<TAnimatedSprite> sprite = TAnimatedSprite::Create(0);
            sprite->SetTexture(animation);
            sprite->Play("DoAnim");
            sprites.push_back(sprite);
        }
        held = gScriptBytes;
        sprites.clear();
        lua_setallochook(nullptr, nullptr);
    }
    ReportScriptMemory(state, held, count);
}
BENCHMARK(BM_AnimatedSpriteScriptMemory)->Arg(1)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BareScriptStateMemory(benchmark::State& state)
{
    long held = 0;
    for (auto _ : state)
    {
        lua_setallochook(CountingAlloc, nullptr);
        gScriptBytes = 0;
        {
            TScript script;
            held = gScriptBytes;
        }
        lua_setallochook(nullptr, nullptr);
    }
    ReportScriptMemory(state, held, 1);
}
BENCHMARK(BM_BareScriptStateMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
