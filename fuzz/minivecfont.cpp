// Feeds arbitrary bytes to the vector-font reader the way the text layout
// gets a font (a named file through the file layer), then rasterises a few
// of its glyphs at several sizes, rotations, strokes and phases.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/assetindex.h"
#include "render/qmminivecdraw.h"
#include "render/tminivecfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RegisterMemoryFile("fonts/fuzz.mvec", data, size);
    std::unique_ptr<TMiniVecFont> font(TMiniVecFont::Load("fonts/fuzz.mvec"));
    if (!font)
        return 0;
    for (uint32_t code : {uint32_t('W'), uint32_t('g'), 0x2183u, 0xFFFFFFFFu})
        font->FindGlyph(code);

    // A fresh drawer per input: its cache keys on program addresses.
    TQmMiniVecDraw draw;
    draw.BeginTarget(10.25f, 20.5f, nullptr);
    const int glyphs = font->GetGlyphCount() < 6 ? font->GetGlyphCount() : 6;
    const float sizes[] = {3.0f, 30.0f};
    const float angles[] = {0.0f, 0.5f, 3.0f};
    for (int i = 0; i < glyphs; ++i)
    {
        const uint8_t* program = font->GetGlyphData(i);
        for (float size : sizes)
        {
            const float line = font->GetAscent() + font->GetDescent();
            const float scale = line > 0.0f ? 0.8f * size * 4.0f / line : size;
            for (float angle : angles)
            {
                draw.SetScale(scale, scale * font->GetGlyphScale(i));
                draw.SetRotation(std::cos(angle), std::sin(angle));
                draw.SetItalic(angle > 1.0f);
                draw.SetStrokeWidths(size > 10.0f ? 1.5f : 0.0f, angle > 0.0f ? 0.5f : 0.0f);
                draw.DrawGlyph(program, i, -i);
                draw.DrawGlyph(program, i + 4, -i); // replayed from the cache
            }
        }
    }
    draw.EndTarget();
    ClearAssetIndex();
    return 0;
}
