// mvecgen: converts an outline font (anything FreeType reads) into the
// engine's ".mvec" vector font.
//
//   mvecgen <font file> <output.mvec>
//
// Each glyph becomes one outline program: left colour 1 (the text colour),
// then for every contour a move to its start, lines and quadratic curves, and
// a closing line back to the start, then the end opcode. Fills are even-odd,
// so contours must not overlap; y grows downwards; one em is 32 font units
// (4096 file units). Cubic curves are split into quadratics, and long
// quadratics into shorter ones, because the engine flattens each quadratic
// into three lines.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The characters written, as far as the font has them: Basic Latin, Latin-1,
// Latin Extended-A and parts of Extended-B and Additional, spacing accents, general
// punctuation, currency, letterlike symbols and number forms.
const uint32_t kRanges[][2] = {
    {0x0020, 0x007E}, {0x00A0, 0x017F}, {0x0192, 0x0192}, {0x01CD, 0x01DC}, {0x01FA, 0x01FF},
    {0x0218, 0x021B}, {0x0259, 0x0259}, {0x02BB, 0x02BC}, {0x02C6, 0x02C7}, {0x02C9, 0x02C9},
    {0x02D8, 0x02DD}, {0x1E80, 0x1E85}, {0x1E9E, 0x1E9E}, {0x1EF2, 0x1EF3}, {0x2013, 0x2015},
    {0x2017, 0x201E}, {0x2020, 0x2022}, {0x2026, 0x2026}, {0x2030, 0x2030}, {0x2032, 0x2033},
    {0x2039, 0x203A}, {0x203C, 0x203C}, {0x2044, 0x2044}, {0x20A3, 0x20A4}, {0x20A7, 0x20A7},
    {0x20AC, 0x20AC}, {0x2105, 0x2105}, {0x2113, 0x2113}, {0x2116, 0x2116}, {0x2122, 0x2122},
    {0x2126, 0x2126}, {0x212E, 0x212E}, {0x2150, 0x2183},
};

constexpr double kUnitsPerEm = 4096.0; // 32 font units of 128
// Quadratics longer than this share of an em are halved.
constexpr double kMaxCurve = 0.2;

struct Point
{
    double x, y;
};

Point Mid(Point a, Point b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

class ProgramWriter
{
public:
    explicit ProgramWriter(double scale) : mScale(scale) {}

    std::vector<uint8_t> bytes;
    bool overflow = false;
    int16_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;

    void Begin()
    {
        bytes = {2, 1};
        mFirst = true;
    }
    void MoveTo(Point p)
    {
        Close();
        Op(4, {p});
        mStart = mPen = p;
        mOpen = true;
    }
    void LineTo(Point p)
    {
        Op(5, {p});
        mPen = p;
    }
    void ConicTo(Point c, Point p, int depth = 0)
    {
        const double length = std::hypot(p.x - mPen.x, p.y - mPen.y) + std::hypot(c.x - mPen.x, c.y - mPen.y);
        if (depth < 6 && length > kMaxCurve * 2 * mEm)
        {
            const Point a = Mid(mPen, c), b = Mid(c, p), m = Mid(a, b);
            ConicTo(a, m, depth + 1);
            ConicTo(b, p, depth + 1);
            return;
        }
        Op(6, {c, p});
        mPen = p;
    }
    void CubicTo(Point c1, Point c2, Point p)
    {
        // Two quadratics, one per half of the cubic, each with the control
        // point where the half's end tangents meet (approximately).
        const Point p0 = mPen;
        const Point ab = Mid(p0, c1), bc = Mid(c1, c2), cd = Mid(c2, p);
        const Point abc = Mid(ab, bc), bcd = Mid(bc, cd), m = Mid(abc, bcd);
        const Point q1 = {(3 * (ab.x + abc.x) - p0.x - m.x) / 4, (3 * (ab.y + abc.y) - p0.y - m.y) / 4};
        const Point q2 = {(3 * (bcd.x + cd.x) - m.x - p.x) / 4, (3 * (bcd.y + cd.y) - m.y - p.y) / 4};
        ConicTo(q1, m);
        ConicTo(q2, p);
    }
    void End()
    {
        Close();
        bytes.push_back(8);
    }
    void SetEm(double em) { mEm = em; }

private:
    void Close()
    {
        if (mOpen && (mPen.x != mStart.x || mPen.y != mStart.y))
            LineTo(mStart);
        mOpen = false;
    }
    int16_t Coord(double v, bool isY)
    {
        double scaled = std::lround(v * mScale);
        if (isY)
            scaled = -scaled; // FreeType's y grows upwards
        if (scaled < -32768 || scaled > 32767)
        {
            overflow = true;
            scaled = scaled < 0 ? -32768 : 32767;
        }
        return static_cast<int16_t>(scaled);
    }
    void Op(uint8_t op, std::initializer_list<Point> points)
    {
        bytes.push_back(op);
        for (const Point& p : points)
        {
            const int16_t x = Coord(p.x, false), y = Coord(p.y, true);
            for (int16_t v : {x, y})
            {
                bytes.push_back(uint8_t(uint16_t(v) & 0xFF));
                bytes.push_back(uint8_t(uint16_t(v) >> 8));
            }
            if (mFirst)
            {
                xMin = xMax = x;
                yMin = yMax = y;
                mFirst = false;
            }
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
    }

    double mScale;
    double mEm = 2048;
    Point mStart{0, 0}, mPen{0, 0};
    bool mOpen = false;
    bool mFirst = true;
};

Point ToPoint(const FT_Vector* v)
{
    return {double(v->x), double(v->y)};
}

int MoveTo(const FT_Vector* to, void* user)
{
    static_cast<ProgramWriter*>(user)->MoveTo(ToPoint(to));
    return 0;
}
int LineTo(const FT_Vector* to, void* user)
{
    static_cast<ProgramWriter*>(user)->LineTo(ToPoint(to));
    return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    static_cast<ProgramWriter*>(user)->ConicTo(ToPoint(control), ToPoint(to));
    return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    static_cast<ProgramWriter*>(user)->CubicTo(ToPoint(c1), ToPoint(c2), ToPoint(to));
    return 0;
}

void Put16(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, int(v & 0xFFFF));
    Put16(out, int(v >> 16));
}

struct Glyph
{
    uint32_t code;
    int16_t left, right, top, bottom, advance;
    std::vector<uint8_t> program;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <font file> <output.mvec>\n", argv[0]);
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face))
    {
        std::fprintf(stderr, "%s: cannot read the font\n", argv[1]);
        return 1;
    }
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)
    {
        std::fprintf(stderr, "%s: not an outline font\n", argv[1]);
        return 1;
    }
    const double scale = kUnitsPerEm / face->units_per_EM;
    FT_Outline_Funcs funcs = {};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;

    std::vector<Glyph> glyphs;
    for (const auto& range : kRanges)
    {
        for (uint32_t code = range[0]; code <= range[1]; ++code)
        {
            const FT_UInt index = FT_Get_Char_Index(face, code);
            if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) ||
                face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                continue;
            ProgramWriter writer(scale);
            writer.SetEm(face->units_per_EM);
            writer.Begin();
            if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &writer))
            {
                std::fprintf(stderr, "U+%04X: outline not readable, skipped\n", code);
                continue;
            }
            writer.End();
            if (writer.overflow)
                std::fprintf(stderr, "U+%04X: coordinates clamped\n", code);
            Glyph g;
            g.code = code;
            g.left = writer.xMin;
            g.right = writer.xMax;
            g.top = writer.yMin;
            g.bottom = writer.yMax;
            g.advance = static_cast<int16_t>(std::lround(face->glyph->advance.x * scale));
            g.program = std::move(writer.bytes);
            glyphs.push_back(std::move(g));
        }
    }
    // The engine finds glyphs by binary search over the directory.
    std::sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end(),
                             [](const Glyph& a, const Glyph& b) { return a.code == b.code; }),
                 glyphs.end());
    if (glyphs.size() > 0xFFFF)
    {
        std::fprintf(stderr, "too many glyphs\n");
        return 1;
    }

    std::vector<uint8_t> out = {'M', 'V', 'C', '4'};
    Put16(out, int(glyphs.size()));
    out.resize(12, 0);
    uint32_t offset = uint32_t(12 + 18 * glyphs.size());
    for (const Glyph& g : glyphs)
    {
        Put32(out, g.code);
        for (int v : {g.left, g.right, g.top, g.bottom, g.advance})
            Put16(out, v);
        Put32(out, offset);
        offset += uint32_t(g.program.size());
    }
    for (const Glyph& g : glyphs)
        out.insert(out.end(), g.program.begin(), g.program.end());

    FILE* file = std::fopen(argv[2], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0)
    {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    std::printf("%s: %zu glyphs, %zu bytes\n", argv[2], glyphs.size(), out.size());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
