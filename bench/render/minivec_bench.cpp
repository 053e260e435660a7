// A 500-character paragraph of mixed text at 20 pixels in the default font,
// drawn through the renderer at 800 x 600: with an empty span cache (every
// glyph and phase rasterised) and with a warm one (spans replayed). FreeType
// rendering the same glyphs at the same size, anti-aliased, is the reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include <malloc.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "bench/render/benchdisplay.h"
#include "render/qmminivecdraw.h"
#include "render/tminivecfont.h"
#include "render/trenderer.h"
#include "render/ttexture.h"

namespace
{
constexpr float kSize = 20.0f;
constexpr float kWidth = 780.0f;

// 500 characters: words, capitals, digits, punctuation and accented letters.
const char kParagraph[] =
    "The inspector's notebook (page 47) lists 12 witnesses; three of them - M\xC3\xBCller, "
    "Ren\xC3\xA9"
    "e & \xC3\x85sa - saw the caf\xC3\xA9 door close at 9:45 p.m. \xE2\x80\x9CNobody left,\xE2\x80\x9D "
    "said the porter, \xE2\x80\x9C"
    "except the man with the grey umbrella.\xE2\x80\x9D Rain? "
    "Records show 0.3 in. of rain after 10 o'clock, so the umbrella means little. "
    "QUICK BROWN FOXES JUMP; lazy dogs. "
    "Receipts: #2041 (\xE2\x82\xAC"
    "18.50), #2042 (\xC2\xA3"
    "7.25), #2043 ($3.10) - all paid in cash! "
    "Tavelin wrote: \"Check the stairwell, the cellar key, and the clock (4 min fast).\" "
    "Gr\xC3\xBC\xC3\x9F"
    "e, Fran\xC3\xA7oise. Zo\xC3\xAB?";

std::vector<uint32_t> CodePoints(const char* text)
{
    std::vector<uint32_t> out;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;)
    {
        uint32_t c = *p++;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        for (; extra > 0 && *p; --extra)
            c = c << 6 | (*p++ & 0x3F);
        out.push_back(c);
    }
    return out;
}

// One glyph placed on the page: its outline and pen in quarter pixels.
struct Placed
{
    uint32_t code;
    const uint8_t* program;
    float scaleY;
    int x, y;
};

struct Page
{
    TMiniVecFont font;
    float scale = 0.0f;
    std::vector<Placed> glyphs;

    Page() : font(Builtin())
    {
        scale = MiniVecBodyFraction() * kSize * 4.0f / (font.GetAscent() + font.GetDescent());
        const float baseline = (font.GetAscent() + MiniVecMargin(&font, true)) * scale;
        float x = 0.0f, y = baseline;
        for (uint32_t code : CodePoints(kParagraph))
        {
            const int glyph = font.FindGlyph(code);
            if (glyph < 0)
                continue;
            const float advance = font.GetGlyphAdvance(glyph) * scale;
            if (code == ' ' && x + advance > kWidth * 4.0f - 40.0f * scale)
            {
                x = 0.0f;
                y += kSize * 4.0f;
                continue;
            }
            glyphs.push_back({code, font.GetGlyphData(glyph), scale * font.GetGlyphScale(glyph),
                              int(std::lround(x)), int(y)});
            x += advance;
        }
    }
    static std::vector<uint8_t> Builtin()
    {
        size_t size = 0;
        const uint8_t* data = TMiniVecFont::GetBuiltinData(&size);
        return std::vector<uint8_t>(data, data + size);
    }
    void Draw(TQmMiniVecDraw& draw, const std::shared_ptr<TTexture>& target = nullptr) const
    {
        draw.BeginTarget(10.0f, 10.0f, target);
        for (const Placed& g : glyphs)
        {
            draw.SetScale(scale, g.scaleY);
            draw.DrawGlyph(g.program, g.x, g.y);
        }
        draw.EndTarget();
    }
};

const Page& ThePage()
{
    static const Page page;
    return page;
}

// A frame open for the whole run: the paragraph is drawn into the back buffer.
struct Frame
{
    Frame()
    {
        EnsureBenchDisplay();
        renderer = TRenderer::Get();
        renderer->BeginDraw(false);
        renderer->Begin2d();
        renderer->FillRect(TRect(0, 0, 800, 600), TVec4(1, 1, 1, 1));
        renderer->SetBlendMode(TRenderer::kBlendNormal);
        draw.SetOffsets(-0.25f, 0.25f, 0.0f);
        draw.SetColor(1, TColor(0, 0, 0, 255), 1.0f);
    }
    ~Frame()
    {
        renderer->End2d();
        renderer->EndDraw(false);
    }
    TRenderer* renderer;
    TQmMiniVecDraw draw;
};

void BM_VectorTextCold(benchmark::State& state)
{
    const Page& page = ThePage();
    Frame frame;
    for (auto _ : state)
    {
        frame.draw.ClearCache();
        page.Draw(frame.draw);
    }
    state.counters["glyphs"] = double(page.glyphs.size());
    state.counters["rasterised"] =
        benchmark::Counter(double(frame.draw.GetRasterisedCount()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_VectorTextCold)->Unit(benchmark::kMicrosecond);

void BM_VectorTextWarm(benchmark::State& state)
{
    const Page& page = ThePage();
    Frame frame;
    page.Draw(frame.draw);
    for (auto _ : state)
        page.Draw(frame.draw);
    state.counters["glyphs"] = double(page.glyphs.size());
}
BENCHMARK(BM_VectorTextWarm)->Unit(benchmark::kMicrosecond);

// The same paragraph blended into a locked 800 x 600 texture (as text sprites
// draw): the rasteriser's whole path without the device's line drawing.
void VectorTextIntoTexture(benchmark::State& state, bool cold)
{
    const Page& page = ThePage();
    EnsureBenchDisplay();
    const std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(800, 600, true);
    if (!texture)
    {
        state.SkipWithError("no texture");
        return;
    }
    TQmMiniVecDraw draw;
    draw.SetOffsets(-0.25f, 0.25f, 0.0f);
    draw.SetColor(1, TColor(0, 0, 0, 255), 1.0f);
    page.Draw(draw, texture);
    for (auto _ : state)
    {
        if (cold)
            draw.ClearCache();
        page.Draw(draw, texture);
    }
    state.counters["glyphs"] = double(page.glyphs.size());
}

void BM_VectorTextIntoTextureCold(benchmark::State& state)
{
    VectorTextIntoTexture(state, true);
}
BENCHMARK(BM_VectorTextIntoTextureCold)->Unit(benchmark::kMicrosecond);

void BM_VectorTextIntoTextureWarm(benchmark::State& state)
{
    VectorTextIntoTexture(state, false);
}
BENCHMARK(BM_VectorTextIntoTextureWarm)->Unit(benchmark::kMicrosecond);

// Bytes the process holds from malloc, freed blocks not counted.
size_t HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// One line of text drawn at `range(0)` distinct scales (a text sprite whose
// scale animates), then timed drawing again at the first of them: the cost of
// a draw at a cached scale must not grow with the scales seen before. The
// counters give the cache's size and the heap's growth while the scales were
// drawn.
void BM_LineAtCachedScaleAfterManyScales(benchmark::State& state)
{
    const Page& page = ThePage();
    const int scales = int(state.range(0));
    std::vector<const Placed*> line;
    for (const Placed& g : page.glyphs)
    {
        if (g.y != page.glyphs.front().y)
            break;
        line.push_back(&g);
    }
    Frame frame;
    const auto drawLine = [&](float factor)
    {
        frame.draw.BeginTarget(10.0f, 10.0f, nullptr);
        for (const Placed* g : line)
        {
            frame.draw.SetScale(page.scale * factor, g->scaleY * factor);
            frame.draw.DrawGlyph(g->program, int(float(g->x) * factor), g->y);
        }
        frame.draw.EndTarget();
    };
    const size_t before = HeapBytes();
    for (int k = 0; k < scales; ++k)
        drawLine(1.0f + float(k) * 0.0001f);
    const size_t grown = HeapBytes() - std::min(before, HeapBytes());
    for (auto _ : state)
        drawLine(1.0f);
    state.counters["glyphs"] = double(line.size());
    state.counters["cached"] = double(frame.draw.GetCachedGlyphCount());
    state.counters["grownMB"] = double(grown) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LineAtCachedScaleAfterManyScales)->Arg(8)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// A hostile glyph: a zig-zag of 64,000 lines whose strokes all cross one
// another half-way down, rasterised once per iteration at the paragraph's
// size. Its cost must stay a fraction of a second, not grow with the square of
// the edges.
void BM_CrossingZigZagGlyph(benchmark::State& state)
{
    const int edges = int(state.range(0));
    const int half = edges / 2;
    std::vector<uint8_t> program = {2, 1};
    const auto put = [&program](uint8_t op, int x, int y)
    {
        program.push_back(op);
        for (int v : {x, y})
        {
            program.push_back(uint8_t(v & 0xFF));
            program.push_back(uint8_t((v >> 8) & 0xFF));
        }
    };
    for (int i = 0; i <= edges; ++i)
        put(i ? 5 : 4, i % 2 ? half - i : -half + i, i % 2 ? 4096 : 0);
    program.push_back(8);
    TQmMiniVecDraw draw;
    draw.SetScale(ThePage().scale, ThePage().scale);
    for (auto _ : state)
    {
        draw.ClearCache();
        draw.BeginTarget(400.0f, 100.0f, nullptr);
        draw.DrawGlyph(program.data(), 0, 0);
        draw.EndTarget();
    }
    state.counters["edges"] = double(edges);
}
BENCHMARK(BM_CrossingZigZagGlyph)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);

// The same glyphs loaded and rendered anti-aliased by FreeType at the same
// em size, from the font the default font was made from.
void FreeTypeReference(benchmark::State& state, FT_Int32 loadFlags)
{
    const Page& page = ThePage();
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) ||
        FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face))
    {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    // One em is 32 font units; a font unit is scale / 4 pixels.
    const double em = 32.0 * page.scale / 4.0;
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64.0)), 72, 72);
    for (auto _ : state)
    {
        for (const Placed& g : page.glyphs)
        {
            FT_Vector shift = {(g.x & 3) * 16, 0};
            FT_Set_Transform(face, nullptr, &shift);
            if (FT_Load_Char(face, g.code, loadFlags) == 0)
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.counters["glyphs"] = double(page.glyphs.size());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void BM_FreeTypeReference(benchmark::State& state)
{
    FreeTypeReference(state, FT_LOAD_DEFAULT);
}
BENCHMARK(BM_FreeTypeReference)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeReferenceUnhinted(benchmark::State& state)
{
    FreeTypeReference(state, FT_LOAD_NO_HINTING);
}
BENCHMARK(BM_FreeTypeReferenceUnhinted)->Unit(benchmark::kMicrosecond);
} // namespace
