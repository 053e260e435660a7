// Lines of the software rasteriser under the diamond-exit rule, and line lists,
// whose horizontal one-colour lines (text drawn as spans) are blended straight
// into their rows.
#include "compat/video/rasterspan.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace compat::raster
{
using namespace detail;

namespace
{
// Span set-up of the last constant-colour line, valid within one Begin.
struct LineCache
{
    uint64_t generation = 0;
    uint32_t diffuse = 0;
    Ctx ctx;
    SpanFn span = nullptr;
};
thread_local LineCache gLineCache;

Vertex LerpVertex(const Vertex& a, const Vertex& b, double f)
{
    auto mix = [f](double p, double q) { return float(p + (q - p) * f); };
    Vertex r;
    r.x = mix(a.x, b.x);
    r.y = mix(a.y, b.y);
    r.z = mix(a.z, b.z);
    r.rhw = mix(a.rhw, b.rhw);
    r.u = mix(a.u, b.u);
    r.v = mix(a.v, b.v);
    r.diffuse = r.specular = 0;
    for (int i = 0; i < 4; ++i)
    {
        r.diffuse |= uint32_t(std::clamp(Round(mix(Channel(a.diffuse, i), Channel(b.diffuse, i))), int64_t(0),
                                         int64_t(255)))
                     << (8 * i);
        r.specular |= uint32_t(std::clamp(Round(mix(Channel(a.specular, i), Channel(b.specular, i))),
                                          int64_t(0), int64_t(255)))
                      << (8 * i);
    }
    return r;
}

// Lines without texture, specular or shading change along them: one colour.
bool ConstantColour(const State& st, const Vertex& a, const Vertex& b)
{
    return !(st.specular && ((a.specular | b.specular) & 0x00FFFFFF) != 0) &&
           (st.flat || a.diffuse == b.diffuse);
}

// floor and ceil of values well inside the int range, without the library's
// handling of the values beyond it.
inline int FloorInt(double x)
{
    const int i = int(x);
    return i - (x < i);
}
inline int CeilInt(double x)
{
    const int i = int(x);
    return i + (x > i);
}

// The pixels a horizontal segment from (u0, w) to (u1, w), u0 != u1, lights under
// the diamond-exit rule, cut to the scissor: its row and its lit columns follow
// directly from the rule. False when it lights none. The coordinates lie within
// a few million pixels of the scissor.
inline bool HorizontalRun(double u0, double u1, double w, const RECT& sc, int* row, int* from, int* to)
{
    const int r = FloorInt(w + 0.5);
    const double dist = std::fabs(w - r);
    if (!(dist < 0.5 && r >= sc.top && r < sc.bottom))
        return false;
    const double h = 0.5 - dist;
    // Lit: u0 < p + h <= u1 (rightwards) or u1 <= p - h < u0 (leftwards).
    const bool rightwards = u1 > u0;
    const int f = rightwards ? FloorInt(u0 - h) + 1 : CeilInt(u1 + h);
    const int t = rightwards ? FloorInt(u1 - h) : CeilInt(u0 + h) - 1;
    *row = r;
    *from = std::max(f, int(sc.left));
    *to = std::min(t, int(sc.right) - 1);
    return *from <= *to;
}

} // namespace

void Rasterizer::Line(const Vertex& a, const Vertex& b)
{
    if (!mReady || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return;
    if (gRecording.load(std::memory_order_relaxed) && !mInLineList)
    {
        const Vertex* pair[2] = {&a, &b};
        RecordPrimitive(mState, mTarget, 1, pair, 2);
    }
    // Far outside the target: cut the segment to a box a little larger than the
    // scissor (Liang-Barsky), which decides the same pixels inside it.
    const RECT& box = mState.scissor;
    double lo[2] = {double(box.left) - 2.0, double(box.top) - 2.0},
           hi[2] = {double(box.right) + 2.0, double(box.bottom) + 2.0};
    double p0[2] = {a.x, a.y}, d[2] = {double(b.x) - a.x, double(b.y) - a.y};
    bool outside = false;
    for (int k = 0; k < 2; ++k)
        outside |= std::min(p0[k], p0[k] + d[k]) < lo[k] - 1e6 || std::max(p0[k], p0[k] + d[k]) > hi[k] + 1e6;
    if (outside)
    {
        double t0 = 0.0, t1 = 1.0;
        for (int k = 0; k < 2; ++k)
        {
            if (d[k] == 0)
            {
                if (p0[k] < lo[k] || p0[k] > hi[k])
                    return;
                continue;
            }
            double ta = (lo[k] - p0[k]) / d[k], tb = (hi[k] - p0[k]) / d[k];
            t0 = std::max(t0, std::min(ta, tb));
            t1 = std::min(t1, std::max(ta, tb));
        }
        if (t0 >= t1)
            return;
        LineClipped(LerpVertex(a, b, t0), LerpVertex(a, b, t1));
        return;
    }
    LineClipped(a, b);
}

void Rasterizer::LineClipped(const Vertex& a, const Vertex& b)
{
    // Diamond-exit rule: a pixel is lit when the segment leaves the pixel's diamond
    // (|x - px| + |y - py| < 0.5) from inside it, so the end point's pixel is not
    // lit and segments joined end to end light each pixel once.
    double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    double dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0)
        return;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    // Work along the major axis: u is the major coordinate, w the minor one.
    double u0 = xMajor ? x0 : y0, u1 = xMajor ? x1 : y1, w0 = xMajor ? y0 : x0, w1 = xMajor ? y1 : x1;
    double du = u1 - u0, dw = w1 - w0;
    double dir = du > 0 ? 1.0 : -1.0;
    double lo = std::min(u0, u1), hi = std::max(u0, u1);
    int first = int(std::floor(lo - 0.5)), last = int(std::ceil(hi + 0.5));
    const State& st = mState;
    const RECT& sc = st.scissor;
    int limLo = xMajor ? sc.left : sc.top, limHi = xMajor ? sc.right - 1 : sc.bottom - 1;
    first = std::max(first, limLo);
    last = std::min(last, limHi);
    double len = std::fabs(du);
    // Constant attributes: lit pixels of a row are gathered into spans for the span loops,
    // and the span set-up is shared by the lines of one colour within a draw.
    bool constant =
        (!st.texture || st.texture->levels.empty()) && ConstantColour(st, a, b) && !st.zTest && !st.zWrite;
    LineCache& cache = gLineCache;
    bool cached = constant && cache.generation == mGeneration && cache.diffuse == a.diffuse;
    // Built only on a miss: a cached line of the same colour skips the set-up.
    std::optional<Ctx> local;
    if (!cached)
    {
        Ctx& fill = constant ? (cache.ctx = Ctx()) : local.emplace();
        fill.state = &st;
        fill.target = &mTarget;
        ChooseTexture(st, fill, 0, 0, 0, 0);
        fill.specular = st.specular && ((a.specular | b.specular) & 0x00FFFFFF) != 0;
        fill.gouraud = !st.flat && a.diffuse != b.diffuse;
        fill.diffuse = a.diffuse;
        FillCommon(st, fill);
        if (constant)
        {
            cache.span = PickSpan(fill);
            cache.generation = mGeneration;
            cache.diffuse = a.diffuse;
        }
    }
    const Ctx& c = constant ? cache.ctx : *local;
    SpanFn span = constant ? cache.span : SpanGeneric;
    int runRow = 0, runStart = 0, runEnd = -2;
    auto flush = [&]
    {
        if (runEnd >= runStart)
            span(c, runRow, runStart, runEnd);
        runEnd = -2;
    };
    if (constant && xMajor && dw == 0)
    {
        int row, from, to;
        if (HorizontalRun(u0, u1, w0, sc, &row, &from, &to))
            span(c, row, from, to);
        return;
    }
    for (int p = first; p <= last; ++p)
    {
        double tt = (p - u0) / du; // parameter where the major coordinate is the pixel centre
        double wv = w0 + dw * tt;
        int row = int(std::floor(wv + 0.5));
        double dist = std::fabs(wv - row);
        if (dist >= 0.5)
            continue;
        double h = 0.5 - dist;
        double exit = p + dir * h; // where the segment leaves this pixel's diamond
        bool lit = dir > 0 ? (u0 < exit && exit <= u1) : (u1 <= exit && exit < u0);
        if (!lit)
            continue;
        int px = xMajor ? p : row, py = xMajor ? row : p;
        if (px < sc.left || px >= sc.right || py < sc.top || py >= sc.bottom)
            continue;
        if (constant)
        {
            if (!(py == runRow && px == runEnd + 1))
            {
                flush();
                runRow = py;
                runStart = px;
            }
            runEnd = px;
            continue;
        }
        // Attributes at the pixel's position along the segment.
        double f = len == 0 ? 0 : std::clamp(tt, 0.0, 1.0);
        Ctx pc = c;
        auto lerp = [&](double p0, double p1) { return p0 + (p1 - p0) * f; };
        if (c.texKind != TexKind::None)
        {
            double off = c.texKind == TexKind::Bilinear ? -32768.0 : 0.0;
            pc.s = Plane{lerp(a.u, b.u) * c.tw * 65536.0 + off, 0, 0};
            pc.t = Plane{lerp(a.v, b.v) * c.th * 65536.0 + off, 0, 0};
        }
        if (c.gouraud)
            for (int i = 0; i < 4; ++i)
                pc.col[i] = Plane{lerp(Channel(a.diffuse, i), Channel(b.diffuse, i)) * 65536.0, 0, 0};
        if (c.specular)
            for (int i = 0; i < 3; ++i)
                pc.spc[i] = Plane{lerp(Channel(a.specular, i), Channel(b.specular, i)) * 65536.0, 0, 0};
        pc.z = Plane{lerp(a.z, b.z), 0, 0};
        // The planes are constants here: the values at this pixel.
        SpanGeneric(pc, py, px, px);
    }
    flush();
}

void Rasterizer::LineList(const Vertex* v, int count)
{
    if (!mReady)
        return;
    if (gRecording.load(std::memory_order_relaxed) && count >= 2)
    {
        std::vector<const Vertex*> all;
        for (int i = 0; i + 1 < count; i += 2)
            all.insert(all.end(), {&v[i], &v[i + 1]});
        RecordPrimitive(mState, mTarget, 1, all.data(), int(all.size()));
    }
    // Lines this list hands to Line were recorded with it.
    struct InList
    {
        bool& flag;
        explicit InList(bool& f) : flag(f) { flag = true; }
        ~InList() { flag = false; }
    } inList(mInLineList);
    const State& st = mState;
    // Whether one-colour lines of this draw take the fast span loops at all; the
    // rest, and every other line, go through Line.
    Ctx c;
    c.state = &st;
    c.target = &mTarget;
    ChooseTexture(st, c, 0, 0, 0, 0);
    FillCommon(st, c);
    const bool runs = c.fastOk && c.texKind == TexKind::None && !st.zTest && !st.zWrite;
    const RECT& sc = st.scissor;
    // Near the scissor, where Line would not cut the segment first.
    constexpr double kNear = 1.0e5;
    const double left = sc.left - kNear, right = sc.right + kNear, top = sc.top - kNear,
                 bottom = sc.bottom + kNear;
    // Colours prepared in this list, by a hash of the colour.
    constexpr int kSlotBits = 5;
    struct Slot
    {
        uint32_t colour = 0;
        bool used = false;
        ConstantBlend blend;
    } slots[1 << kSlotBits];
    for (int i = 0; i + 1 < count; i += 2)
    {
        const Vertex& a = v[i];
        const Vertex& b = v[i + 1];
        const bool near =
            a.x >= left && a.x <= right && b.x >= left && b.x <= right && a.y >= top && a.y <= bottom;
        if (!runs || a.y != b.y || !near || !ConstantColour(st, a, b))
        {
            Line(a, b);
            continue;
        }
        int row, from, to;
        if (a.x == b.x || !HorizontalRun(a.x, b.x, a.y, sc, &row, &from, &to))
            continue;
        Slot& slot = slots[(a.diffuse * 0x9E3779B1u) >> (32 - kSlotBits)];
        if (!slot.used || slot.colour != a.diffuse)
        {
            slot.blend = PrepareConstant(c, a.diffuse);
            slot.colour = a.diffuse;
            slot.used = true;
        }
        uint32_t* pixels = reinterpret_cast<uint32_t*>(mTarget.bits + size_t(row) * mTarget.pitch);
        BlendConstantRun(slot.blend, pixels + from, to - from + 1);
    }
}
} // namespace compat::raster
