// Small ".mvec" images built in memory, and the project's fonts on disk.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

struct MvecGlyph
{
    uint32_t code;
    int16_t left, right, top, bottom, advance;
    std::vector<uint8_t> program;
};

inline void MvecPut16(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

inline void MvecPut32(std::vector<uint8_t>& out, uint32_t v)
{
    MvecPut16(out, int(v & 0xFFFF));
    MvecPut16(out, int(v >> 16));
}

// A font image of the glyphs in the order given (callers sort them).
inline std::vector<uint8_t> MakeMvec(const std::vector<MvecGlyph>& glyphs)
{
    std::vector<uint8_t> out = {'M', 'V', 'C', '4'};
    MvecPut16(out, int(glyphs.size()));
    out.resize(12, 0);
    uint32_t offset = uint32_t(12 + 18 * glyphs.size());
    for (const MvecGlyph& g : glyphs)
    {
        MvecPut32(out, g.code);
        for (int v : {g.left, g.right, g.top, g.bottom, g.advance})
            MvecPut16(out, v);
        MvecPut32(out, offset);
        offset += uint32_t(g.program.size());
    }
    for (const MvecGlyph& g : glyphs)
        out.insert(out.end(), g.program.begin(), g.program.end());
    return out;
}

// An outline program: colour 1, a closed polygon of points in file units
// (font units x 128), the end.
inline std::vector<uint8_t> PolygonProgram(std::initializer_list<std::pair<int, int>> points)
{
    std::vector<uint8_t> p = {2, 1};
    bool first = true;
    for (const auto& [x, y] : points)
    {
        p.push_back(first ? 4 : 5);
        MvecPut16(p, x);
        MvecPut16(p, y);
        first = false;
    }
    p.push_back(5);
    MvecPut16(p, points.begin()->first);
    MvecPut16(p, points.begin()->second);
    p.push_back(8);
    return p;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string ProjectFont(const char* name)
{
    return std::string(QM_SOURCE_DIR) + "/assets/fonts/" + name;
}
