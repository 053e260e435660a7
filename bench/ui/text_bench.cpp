// Mark-up text: a 2,000-character text with mixed tags laid out and drawn in
// a 600 x 400 box, and 100 short text sprites, each laid out again on every
// draw. Counters give allocations per iteration (0 once warm is the aim). The
// references, measured in the same run: drawing the laid-out text alone, and
// the 100 layouts drawn without laying them out again.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/render/benchdisplay.h"
#include "bench/support/alloc_count.h"
#include "app/tplatform.h"
#include "render/qmminivecdraw.h"
#include "render/trenderer.h"
#include "ui/ttextlayout.h"
#include "ui/ttextsprite.h"
#include "win32/tplatformwin32.h"
#include "tests/support/platformaccess.h"

namespace
{
// Some literals are split straight after a hex escape because the escape would otherwise swallow
// following characters that are also hex digits, such as the "e" after \xA9 or the "18" after
// \xAC.
const char* const kPieces[] = {
    "The inspector's <b>notebook</b> (page 47) lists <font color=\"#802020\">12 witnesses</font>; ",
    "three of them - M\xC3\xBCller, <i>Ren\xC3\xA9"
    "e</i> & \xC3\x85sa - saw the caf\xC3\xA9 door close. ",
    "<a id=\"clue\" color=\"#2040c0\">The grey umbrella</a> means <u>little</u>. ",
    "<font size=\"24\" face=\"fonts/serif.mvec\">Receipts</font>: #2041 (\xE2\x82\xAC"
    "18.50), ",
    "<outline color=\"#000000\" size=\"1\">all paid in cash</outline>!<br>",
    "Tavelin wrote: \"Check the stairwell<tab pos=\"300\">and the cellar key.\" ",
};

// Cycles through the pieces until at least 2,000 bytes are gathered, then cuts to exactly 2,000.
// The limit counts bytes, not characters, so accented letters use two of them and the cut can fall
// inside a tag or a character.
std::string MixedText()
{
    std::string text;
    for (size_t i = 0; text.size() < 2000; ++i)
        text += kPieces[i % std::size(kPieces)];
    return text.substr(0, 2000);
}

// A frame open for the whole run, with the platform's rasteriser.
struct Frame
{
    Frame()
    {
        EnsureBenchDisplay();
        TPlatformWin32* platform = PlatformObjectOf(TPlatform::Get());
        // Made only when the platform has none, so later benchmarks in the same process reuse the
        // one rasteriser and whatever it has cached.
        if (!platform->GetVecDraw())
        {
            PlatformState(platform).VecDraw() = std::make_unique<TQmMiniVecDraw>();
            PlatformState(platform).VecDraw()->CalibrateOffsets();
        }
        renderer = TRenderer::Get();
        renderer->BeginDraw(false);
        renderer->Begin2d();
        renderer->FillRect(TRect(0, 0, 800, 600), TVec4(1, 1, 1, 1));
        renderer->SetBlendMode(TRenderer::kBlendNormal);
    }
    // Closes the 2D pass before the frame that contains it, the reverse of the constructor.
    // Benchmarks declare their Frame first, so layouts and sprites declared after it are destroyed
    // while the frame is still open.
    ~Frame()
    {
        renderer->End2d();
        renderer->EndDraw(false);
    }
    TRenderer* renderer;
};

// Layouts come from TTextLayout::Create and go back through TTextLayout::Delete, so the unique_ptr
// needs this in place of plain delete.
struct LayoutDeleter
{
    void operator()(TTextLayout* layout) const { TTextLayout::Delete(layout); }
};
using LayoutPtr = std::unique_ptr<TTextLayout, LayoutDeleter>;

LayoutPtr MakeMixed()
{
    // The temporary string lives until the end of this statement, so its characters stay valid
    // throughout Create.
    return LayoutPtr(TTextLayout::Create(MixedText().c_str(), 600, 400, 0, nullptr, 16, TVec4(0, 0, 0, 1)));
}

// Expects a reading taken just before the timed loop and has to run right after it, or unrelated
// allocations are included. The total is divided by the iterations: 5,000 allocations over 1,000
// iterations report 5.
void CountAllocations(benchmark::State& state, uint64_t before)
{
    state.counters["allocs"] =
        benchmark::Counter(double(AllocationCount() - before), benchmark::Counter::kAvgIterations);
}

// Draws the text once per iteration, laid out again first when asked.
void MixedTextDraw(benchmark::State& state, bool relayout)
{
    Frame frame;
    LayoutPtr layout = MakeMixed();
    // An untimed draw first, so that one-time work such as filling the glyph cache falls outside
    // both the timing and the allocation count.
    layout->DrawInRect(TRect(100, 100, 700, 500), 1.0f, 0, 1.0f);
    const uint64_t before = AllocationCount();
    for (auto _ : state)
    {
        if (relayout)
            layout->SetRotation(0.0f, 0, 0); // lays the text out again
        layout->DrawInRect(TRect(100, 100, 700, 500), 1.0f, 0, 1.0f);
    }
    CountAllocations(state, before);
    state.counters["lines"] = double(layout->GetLineCount());
}

void BM_MixedTextLayoutAndDraw(benchmark::State& state)
{
    MixedTextDraw(state, true);
}
BENCHMARK(BM_MixedTextLayoutAndDraw)->Unit(benchmark::kMicrosecond);

void BM_MixedTextLayoutOnly(benchmark::State& state)
{
    // Nothing is drawn here, so the display is set up without opening a Frame.
    EnsureBenchDisplay();
    LayoutPtr layout = MakeMixed();
    const uint64_t before = AllocationCount();
    for (auto _ : state)
        layout->SetRotation(0.0f, 0, 0);
    CountAllocations(state, before);
}
BENCHMARK(BM_MixedTextLayoutOnly)->Unit(benchmark::kMicrosecond);

void BM_MixedTextDrawOnly(benchmark::State& state)
{
    MixedTextDraw(state, false);
}
BENCHMARK(BM_MixedTextDrawOnly)->Unit(benchmark::kMicrosecond);

std::vector<std::shared_ptr<TTextSprite>> MakeSprites()
{
    std::vector<std::shared_ptr<TTextSprite>> sprites;
    for (int i = 0; i < 100; ++i)
    {
        // Created with an empty string; the real text follows through SetText.
        auto sprite = TTextSprite::Create(120, 24, TTextLayout::kCenter | TTextLayout::kCenterVertical,
                                          TString(), 14, TVec4(0, 0, 0, 1), 0);
        sprite->SetText(i % 3 == 0 ? "<b>Score</b> 1200" : i % 3 == 1 ? "Hint" : "Chapter 4");
        // A grid of ten columns and ten rows, 70 by 55 apart. Sprite 37 is in column 7 and row 3,
        // so it sits at 550, 195, and 37 % 3 = 1 gives it the text "Hint".
        sprite->SetPosition(float(60 + (i % 10) * 70), float(30 + (i / 10) * 55));
        sprites.push_back(sprite);
    }
    return sprites;
}

void BM_HundredTextSprites(benchmark::State& state)
{
    Frame frame;
    auto sprites = MakeSprites();
    // Built once outside the loop, so its construction is not part of the timing.
    const TDrawSpec root;
    for (auto& sprite : sprites)
        sprite->Draw(root, -1);
    // Read after the warm-up pass above, so first-draw allocations are left out and only those
    // repeated on every draw show up.
    const uint64_t before = AllocationCount();
    for (auto _ : state)
    {
        for (auto& sprite : sprites)
            sprite->Draw(root, -1);
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_HundredTextSprites)->Unit(benchmark::kMicrosecond);

// Reference: the same 100 texts drawn without laying them out again.
void BM_HundredLayoutsDrawOnly(benchmark::State& state)
{
    Frame frame;
    auto sprites = MakeSprites();
    // The loop below reads the draw spec and layout back from each sprite, so every sprite is
    // drawn once beforehand.
    for (auto& sprite : sprites)
        sprite->Draw(TDrawSpec(), -1);
    for (auto _ : state)
    {
        for (auto& sprite : sprites)
        {
            const TDrawSpec& spec = sprite->GetSpec();
            // Row 2 of the matrix holds the translation, and taking the anchor off gives the top
            // left corner of the text box. A translation of 550, 195 with an anchor of 60, 12
            // gives 490, 183. The rest of the matrix is not used, which suits these sprites
            // because MakeSprites only positions them.
            const TVec2 origin(spec.mMatrix[2].x - sprite->GetAnchor().x,
                               spec.mMatrix[2].y - sprite->GetAnchor().y);
            // Calls the layout directly, bypassing the sprite's own Draw and the layout pass that
            // comes with it.
            sprite->GetLayout()->Draw(origin, sprite->GetHeight(), 1.0f, 0, 1.0f);
        }
    }
}
BENCHMARK(BM_HundredLayoutsDrawOnly)->Unit(benchmark::kMicrosecond);
} // namespace
