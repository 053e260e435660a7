// Software rasteriser: per-draw set-up, polygon and triangle walking with exact
// integer edge stepping, lines and points. The span loops that fill the rows are
// in rasterspan.cpp and rasterwide.cpp.
#include "compat/rasterspan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

namespace compat::raster
{
using namespace detail;

namespace
{
constexpr int kSub = 256; // sub-pixel steps per pixel of the snapped vertex grid
constexpr double kGuard = 16384.0;

// Span set-up of the last constant-colour line, valid within one Begin.
struct LineCache
{
    uint64_t generation = 0;
    uint32_t diffuse = 0;
    Ctx ctx;
    SpanFn span = nullptr;
};
thread_local LineCache gLineCache;
std::atomic<uint64_t> gGeneration{0};

int64_t FloorDiv(int64_t n, int64_t d) // d > 0
{
    int64_t q = n / d;
    if ((n % d) != 0 && n < 0)
        --q;
    return q;
}

struct Setup
{
    double x[3], y[3];
    double det;
    Plane Make(double v0, double v1, double v2) const
    {
        double e1x = x[1] - x[0], e1y = y[1] - y[0], e2x = x[2] - x[0], e2y = y[2] - y[0];
        Plane p;
        p.dx = ((v1 - v0) * e2y - (v2 - v0) * e1y) / det;
        p.dy = ((v2 - v0) * e1x - (v1 - v0) * e2x) / det;
        p.c = v0 - p.dx * x[0] - p.dy * y[0];
        return p;
    }
};
} // namespace

void Rasterizer::SetFastPaths(bool on, bool wide)
{
    gFastPaths = on;
    gUseAvx2 = wide && __builtin_cpu_supports("avx2");
}

void Rasterizer::Begin(const State& state, const Target& target)
{
    mState = state;
    mTarget = target;
    mGeneration = ++gGeneration;
    RECT& sc = mState.scissor;
    sc.left = std::max<LONG>(sc.left, 0);
    sc.top = std::max<LONG>(sc.top, 0);
    sc.right = std::min<LONG>(sc.right, target.width);
    sc.bottom = std::min<LONG>(sc.bottom, target.height);
    mReady = target.bits && target.format && sc.right > sc.left && sc.bottom > sc.top;
}

namespace
{
// Chooses the texture level and filter for a primitive from its texel footprint.
void ChooseTexture(const State& st, Ctx& c, double dudx, double dvdx, double dudy, double dvdy)
{
    c.texKind = TexKind::None;
    if (!st.texture || st.texture->levels.empty())
        return;
    const TextureLevel& base = st.texture->levels[0];
    double ax = std::hypot(dudx * base.width, dvdx * base.height);
    double ay = std::hypot(dudy * base.width, dvdy * base.height);
    double rho = std::max(ax, ay);
    bool minifying = rho > 1.0;
    size_t level = 0;
    if (minifying && st.mipFilter != D3DTFP_NONE && st.texture->levels.size() > 1)
    {
        double l = std::floor(std::log2(rho) + 0.5);
        level = size_t(std::clamp(l, 0.0, double(st.texture->levels.size() - 1)));
    }
    const TextureLevel& lv = st.texture->levels[level];
    c.tex = lv.argb;
    c.tpitch = lv.pitch;
    c.tw = lv.width;
    c.th = lv.height;
    c.alphaOr = st.texture->alphaOr;
    bool linear = minifying ? st.minFilter != D3DTFN_POINT : st.magFilter != D3DTFG_POINT;
    c.texKind = linear ? TexKind::Bilinear : TexKind::Point;
}

// A bilinear quad drawn one texel per pixel with texel centres on pixel centres is
// point sampling: the filter weights are all zero. Taking it as such keeps the
// texels exact and lets copies run as copies.
void SnapExactTexels(Ctx& c)
{
    if (c.texKind != TexKind::Bilinear)
        return;
    constexpr double one = 65536.0, slope = 1e-4, frac = 128.0;
    auto near = [](double a, double b, double tol) { return std::fabs(a - b) <= tol; };
    if (!near(c.s.dx, one, slope) || !near(c.s.dy, 0, slope) || !near(c.t.dx, 0, slope) ||
        !near(c.t.dy, one, slope))
        return;
    double sk = std::round(c.s.c / one) * one, tk = std::round(c.t.c / one) * one;
    if (!near(c.s.c, sk, frac) || !near(c.t.c, tk, frac))
        return;
    c.texKind = TexKind::Point;
    c.s = Plane{sk + one / 2, one, 0};
    c.t = Plane{tk + one / 2, 0, one};
}
} // namespace

namespace
{
// True when every corner's attributes lie on the planes through the first three,
// so that one set of planes serves the whole polygon.
bool CoplanarImpl(const Vertex* const* v, const int64_t* X, const int64_t* Y, int n)
{
    Setup su;
    for (int i = 0; i < 3; ++i)
    {
        su.x[i] = double(X[i]) / kSub;
        su.y[i] = double(Y[i]) / kSub;
    }
    su.det = (su.x[1] - su.x[0]) * (su.y[2] - su.y[0]) - (su.x[2] - su.x[0]) * (su.y[1] - su.y[0]);
    if (std::fabs(su.det) < 1.0)
        return false;
    auto fits = [&](double a0, double a1, double a2, auto value, double tol)
    {
        Plane p = su.Make(a0, a1, a2);
        for (int k = 3; k < n; ++k)
            if (std::fabs(p.At(double(X[k]) / kSub, double(Y[k]) / kSub) - value(*v[k])) > tol)
                return false;
        return true;
    };
    if (!(v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw))
        return false;
    for (int k = 3; k < n; ++k)
        if (v[k]->rhw != v[0]->rhw)
            return false;
    if (!fits(
            v[0]->u, v[1]->u, v[2]->u, [](const Vertex& q) { return double(q.u); }, 1.0 / 65536.0) ||
        !fits(
            v[0]->v, v[1]->v, v[2]->v, [](const Vertex& q) { return double(q.v); }, 1.0 / 65536.0) ||
        !fits(
            v[0]->z, v[1]->z, v[2]->z, [](const Vertex& q) { return double(q.z); }, 1e-6))
        return false;
    for (int c = 0; c < 4; ++c)
    {
        auto ch = [c](const Vertex& q) { return double(Channel(q.diffuse, c)); };
        auto sp = [c](const Vertex& q) { return double(Channel(q.specular, c)); };
        if (!fits(ch(*v[0]), ch(*v[1]), ch(*v[2]), ch, 0.25) ||
            !fits(sp(*v[0]), sp(*v[1]), sp(*v[2]), sp, 0.25))
            return false;
    }
    return true;
}
} // namespace

bool Rasterizer::Coplanar(const Vertex* const* v, const int64_t* X, const int64_t* Y, int n)
{
    return CoplanarImpl(v, X, Y, n);
}

void Rasterizer::Triangle(const Vertex& va, const Vertex& vb, const Vertex& vc)
{
    const Vertex* v[3] = {&va, &vb, &vc};
    Polygon(v, 3);
}

void Rasterizer::Polygon(const Vertex* const* given, int n)
{
    if (!mReady || n < 3 || n > kMaxPolygon)
        return;
    const Vertex& va = *given[0]; // flat shading takes the first vertex as given
    const Vertex* v[kMaxPolygon];
    int64_t X[kMaxPolygon], Y[kMaxPolygon];
    for (int i = 0; i < n; ++i)
    {
        v[i] = given[i];
        if (!std::isfinite(v[i]->x) || !std::isfinite(v[i]->y) || std::fabs(v[i]->x) > kGuard ||
            std::fabs(v[i]->y) > kGuard)
            return; // the device clips to the guard band before this
        X[i] = std::llround(double(v[i]->x) * kSub);
        Y[i] = std::llround(double(v[i]->y) * kSub);
    }
    int64_t area = 0;
    for (int i = 0; i < n; ++i)
    {
        int j = (i + 1) % n;
        area += X[i] * Y[j] - X[j] * Y[i];
    }
    if (area == 0)
        return;
    if (area < 0)
    {
        std::reverse(v + 1, v + n);
        std::reverse(X + 1, X + n);
        std::reverse(Y + 1, Y + n);
    }
    if (n > 3)
    {
        // Only convex polygons whose corners agree with one attribute plane are
        // filled whole; anything else is split into a fan of triangles.
        bool convex = true;
        for (int i = 0; i < n && convex; ++i)
        {
            int j = (i + 1) % n, k = (i + 2) % n;
            convex = (X[j] - X[i]) * (Y[k] - Y[j]) - (Y[j] - Y[i]) * (X[k] - X[j]) >= 0;
        }
        if (!convex || !Coplanar(v, X, Y, n))
        {
            for (int i = 1; i + 1 < n; ++i)
                Triangle(*given[0], *given[i], *given[i + 1]);
            return;
        }
    }
    const State& st = mState;
    const RECT& sc = st.scissor;
    int64_t minY = *std::min_element(Y, Y + n), maxY = *std::max_element(Y, Y + n);
    int64_t minX = *std::min_element(X, X + n), maxX = *std::max_element(X, X + n);
    int yStart = int(std::max<int64_t>(FloorDiv(minY + kSub - 1, kSub), sc.top));
    int yEnd = int(std::min<int64_t>(FloorDiv(maxY, kSub), sc.bottom - 1));
    int xLo = int(std::max<int64_t>(FloorDiv(minX + kSub - 1, kSub), sc.left));
    int xHi = int(std::min<int64_t>(FloorDiv(maxX, kSub), sc.right - 1));
    if (yStart > yEnd || xLo > xHi)
        return;

    // Attribute planes over the snapped positions.
    Setup su;
    for (int i = 0; i < 3; ++i)
    {
        su.x[i] = double(X[i]) / kSub;
        su.y[i] = double(Y[i]) / kSub;
    }
    su.det = (su.x[1] - su.x[0]) * (su.y[2] - su.y[0]) - (su.x[2] - su.x[0]) * (su.y[1] - su.y[0]);

    Ctx c;
    c.state = &st;
    c.target = &mTarget;
    float q0 = v[0]->rhw, q1 = v[1]->rhw, q2 = v[2]->rhw;
    c.persp = st.perspective && !(q0 == q1 && q1 == q2) && q0 > 0 && q1 > 0 && q2 > 0;
    Plane pu = su.Make(v[0]->u, v[1]->u, v[2]->u), pv = su.Make(v[0]->v, v[1]->v, v[2]->v);
    ChooseTexture(st, c, pu.dx, pv.dx, pu.dy, pv.dy);
    if (c.texKind != TexKind::None)
    {
        double sw = double(c.tw) * 65536.0, th = double(c.th) * 65536.0;
        double off = c.texKind == TexKind::Bilinear ? -32768.0 : 0.0;
        if (c.persp)
        {
            c.q = su.Make(q0, q1, q2);
            c.sq = su.Make(v[0]->u * sw * q0 + off * q0, v[1]->u * sw * q1 + off * q1,
                           v[2]->u * sw * q2 + off * q2);
            c.tq = su.Make(v[0]->v * th * q0 + off * q0, v[1]->v * th * q1 + off * q1,
                           v[2]->v * th * q2 + off * q2);
        }
        else
        {
            c.s = Plane{pu.c * sw + off, pu.dx * sw, pu.dy * sw};
            c.t = Plane{pv.c * th + off, pv.dx * th, pv.dy * th};
            SnapExactTexels(c);
            c.dsdx = Round(c.s.dx);
            c.dtdx = Round(c.t.dx);
            for (int k = 0; k < 8; ++k)
            {
                c.dsLane[k] = int32_t(uint32_t(k) * uint32_t(c.dsdx));
                c.dtLane[k] = int32_t(uint32_t(k) * uint32_t(c.dtdx));
            }
        }
    }
    else if (c.persp)
        c.q = su.Make(q0, q1, q2);
    // Colours: flat shading takes the first vertex of the primitive as given.
    uint32_t d0 = va.diffuse;
    bool sameColour = st.flat || (v[0]->diffuse == v[1]->diffuse && v[1]->diffuse == v[2]->diffuse);
    c.diffuse = st.flat ? d0 : v[0]->diffuse;
    c.gouraud = !sameColour;
    if (c.gouraud)
    {
        for (int i = 0; i < 4; ++i)
        {
            double k0 = Channel(v[0]->diffuse, i), k1 = Channel(v[1]->diffuse, i),
                   k2 = Channel(v[2]->diffuse, i);
            if (c.persp)
                c.colq[i] = su.Make(k0 * 65536.0 * q0, k1 * 65536.0 * q1, k2 * 65536.0 * q2);
            c.col[i] = su.Make(k0 * 65536.0, k1 * 65536.0, k2 * 65536.0);
            c.dcol[i] = int32_t(Round(c.col[i].dx));
        }
    }
    if (st.specular)
    {
        uint32_t s0 = st.flat ? va.specular : v[0]->specular;
        bool sameSpec = st.flat || (v[0]->specular == v[1]->specular && v[1]->specular == v[2]->specular);
        c.specular = (s0 & 0x00FFFFFF) != 0 || !sameSpec;
        for (int i = 0; i < 3; ++i)
        {
            if (sameSpec)
                c.spc[i] = Plane{double(Channel(s0, i)) * 65536.0, 0, 0};
            else
                c.spc[i] = su.Make(Channel(v[0]->specular, i) * 65536.0, Channel(v[1]->specular, i) * 65536.0,
                                   Channel(v[2]->specular, i) * 65536.0);
        }
    }
    if (st.zTest || st.zWrite)
        c.z = su.Make(v[0]->z, v[1]->z, v[2]->z);
    FillCommon(st, c);
    if (c.fastOk && c.texKind != TexKind::None)
    {
        // The fast loops step texel coordinates in 32 bits.
        for (int cy : {yStart, yEnd})
            for (int cx : {xLo, xHi})
                if (std::fabs(c.s.At(cx, cy)) > 1e9 || std::fabs(c.t.At(cx, cy)) > 1e9)
                    c.fastOk = false;
    }
    SpanFn span = PickSpan(c);

    // Edge stepping. Edge i runs from vertex i to vertex i+1; with positive area the
    // inside is where A*x + B*y + C > 0, and pixels on a top or left edge count.
    struct Edge
    {
        int kind;                // 0 horizontal, 1 left bound, 2 right bound
        int64_t q, r, qs, rs, d; // bound = q (+1 when r > 0 for left bounds), stepping per row
        int64_t k, ks;           // horizontal edges: inside while k >= 0
    } edges[kMaxPolygon];
    for (int i = 0; i < n; ++i)
    {
        int j = (i + 1) % n;
        int64_t A = Y[i] - Y[j], B = X[j] - X[i];
        int64_t C = -(A * X[i] + B * Y[i]);
        bool topLeft = A > 0 || (A == 0 && B > 0);
        int64_t bias = topLeft ? 0 : -1; // inside: A*x + B*y + C + bias >= 0
        int64_t yf = int64_t(yStart) * kSub;
        Edge& e = edges[i];
        if (A == 0)
        {
            e.kind = 0;
            e.k = B * yf + C + bias;
            e.ks = B * kSub;
            continue;
        }
        // Solve A*(px*kSub) + K >= 0, K = B*yf + C + bias, for the pixel column px.
        int64_t K = B * yf + C + bias;
        int64_t D = (A > 0 ? A : -A) * kSub;
        int64_t N = A > 0 ? -K : K;               // left: px >= ceil(N / D); right: px <= floor(N / D)
        int64_t S = A > 0 ? -B * kSub : B * kSub; // change of N per row
        e.kind = A > 0 ? 1 : 2;
        e.d = D;
        e.q = FloorDiv(N, D);
        e.r = N - e.q * D;
        e.qs = FloorDiv(S, D);
        e.rs = S - e.qs * D;
    }
    for (int y = yStart; y <= yEnd; ++y)
    {
        int64_t left = xLo, right = xHi;
        bool empty = false;
        for (int i = 0; i < n; ++i)
        {
            Edge& e = edges[i];
            if (e.kind == 0)
            {
                if (e.k < 0)
                    empty = true;
                e.k += e.ks;
                continue;
            }
            int64_t bound = e.q + (e.kind == 1 && e.r > 0 ? 1 : 0);
            if (e.kind == 1)
                left = std::max(left, bound);
            else
                right = std::min(right, bound);
            e.q += e.qs;
            e.r += e.rs;
            if (e.r >= e.d)
            {
                e.r -= e.d;
                ++e.q;
            }
        }
        if (!empty && left <= right)
            span(c, y, int(left), int(right));
    }
}

namespace
{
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
} // namespace

void Rasterizer::Line(const Vertex& a, const Vertex& b)
{
    if (!mReady || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return;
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
    bool constant = (!st.texture || st.texture->levels.empty()) &&
                    !(st.specular && ((a.specular | b.specular) & 0x00FFFFFF) != 0) &&
                    (st.flat || a.diffuse == b.diffuse) && !st.zTest && !st.zWrite;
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
        // A horizontal span: its row and its lit columns follow directly from the rule.
        int row = int(std::floor(w0 + 0.5));
        double dist = std::fabs(w0 - row);
        if (dist < 0.5 && row >= sc.top && row < sc.bottom)
        {
            double h = 0.5 - dist;
            // Lit: u0 < p + h <= u1 (rightwards) or u1 <= p - h < u0 (leftwards).
            int from = dir > 0 ? int(std::floor(u0 - h)) + 1 : int(std::ceil(u1 + h));
            int to = dir > 0 ? int(std::floor(u1 - h)) : int(std::ceil(u0 + h)) - 1;
            from = std::max(from, int(sc.left));
            to = std::min(to, int(sc.right) - 1);
            if (from <= to)
                span(c, row, from, to);
        }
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

void Rasterizer::Point(const Vertex& a)
{
    if (!mReady || !std::isfinite(a.x) || !std::isfinite(a.y) || std::fabs(a.x) > kGuard ||
        std::fabs(a.y) > kGuard)
        return;
    int px = int(std::floor(a.x + 0.5)), py = int(std::floor(a.y + 0.5));
    const RECT& sc = mState.scissor;
    if (px < sc.left || px >= sc.right || py < sc.top || py >= sc.bottom)
        return;
    Ctx c;
    c.state = &mState;
    c.target = &mTarget;
    ChooseTexture(mState, c, 0, 0, 0, 0);
    c.diffuse = a.diffuse;
    c.specular = mState.specular && (a.specular & 0x00FFFFFF) != 0;
    for (int i = 0; i < 3; ++i)
        c.spc[i] = Plane{double(Channel(a.specular, i)) * 65536.0, 0, 0};
    if (c.texKind != TexKind::None)
    {
        double off = c.texKind == TexKind::Bilinear ? -32768.0 : 0.0;
        c.s = Plane{a.u * c.tw * 65536.0 + off, 0, 0};
        c.t = Plane{a.v * c.th * 65536.0 + off, 0, 0};
    }
    c.z = Plane{a.z, 0, 0};
    FillCommon(mState, c);
    c.fastOk = false;
    SpanGeneric(c, py, px, px);
}
} // namespace compat::raster
