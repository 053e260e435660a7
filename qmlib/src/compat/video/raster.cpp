// Software rasteriser: per-draw set-up, polygon and triangle walking with exact
// integer edge stepping, and points. Lines are in rasterline.cpp, the span loops
// that fill the rows in rasterspan.cpp and rasterwide.cpp.
#include "compat/video/rasterspan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace compat::raster
{
using namespace detail;

namespace
{
// A coordinate of 1.5 is stored as 384. On this grid the areas and edge tests are exact integers.
constexpr int kSub = 256; // sub-pixel steps per pixel of the snapped vertex grid
// Largest coordinate accepted, in pixels. Snapped, it is 16384 * 256 = 2^22, so products of two
// coordinates or edge lengths stay far inside 64 bits.
constexpr double kGuard = 16384.0;

std::atomic<uint64_t> gGeneration{0};

// C++ division truncates towards zero, which would round negative positions the wrong way: -1 /
// 256 gives 0, while the floor is -1.
int64_t FloorDiv(int64_t n, int64_t d) // d > 0
{
    int64_t q = n / d;
    if ((n % d) != 0 && n < 0)
        --q;
    return q;
}

// Turns values at three corners into a plane c + dx*x + dy*y. `det` is twice the signed area of
// the corners and must be set, and not zero, before Make is called.
struct Setup
{
    double x[3], y[3];
    double det;
    Plane Make(double v0, double v1, double v2) const
    {
        double e1x = x[1] - x[0], e1y = y[1] - y[0], e2x = x[2] - x[0], e2y = y[2] - y[0];
        Plane p;
        // Cramer's rule on the two edges from corner 0. Corners (0,0), (4,0), (0,4) with values 0,
        // 8, 4 have det 16, which gives dx = 32 / 16 = 2 and dy = 16 / 16 = 1.
        p.dx = ((v1 - v0) * e2y - (v2 - v0) * e1y) / det;
        p.dy = ((v2 - v0) * e1x - (v1 - v0) * e2x) / det;
        p.c = v0 - p.dx * x[0] - p.dy * y[0];
        return p;
    }
};
} // namespace

void Rasterizer::SetFastPaths(bool on, bool wide)
{
    // Draws that wait were made under the loops in use until now.
    FlushPendingDraws();
    gFastPaths = on;
    // The wide loops need both the request and a processor with AVX2; running them without it
    // would be an illegal instruction.
    gUseAvx2 = wide && __builtin_cpu_supports("avx2");
}

void Rasterizer::Begin(const State& state, const Target& target)
{
    mState = state;
    mTarget = target;
    // The counter is shared by all rasterisers, so each Begin gets a number of its own, starting
    // at 1.
    mGeneration = ++gGeneration;
    RECT& sc = mState.scissor;
    // Clamps the copy, not the caller's state. Right and bottom are exclusive: -10 to 700 on a
    // target 640 wide becomes 0 to 640. Polygon and Point rely on this to stay inside the target,
    // as they test only against the scissor.
    sc.left = std::max<LONG>(sc.left, 0);
    sc.top = std::max<LONG>(sc.top, 0);
    sc.right = std::min<LONG>(sc.right, target.width);
    sc.bottom = std::min<LONG>(sc.bottom, target.height);
    mReady = target.bits && target.format && sc.right > sc.left && sc.bottom > sc.top;
}

// Picks one mip level and filter for the whole primitive from the change of u and v per pixel.
// Without a texture it leaves texKind at None, and the caller must then skip the texture planes.
void detail::ChooseTexture(const State& st, Ctx& c, double dudx, double dvdx, double dudy, double dvdy)
{
    c.texKind = TexKind::None;
    if (!st.texture || st.texture->levels.empty())
        return;
    const TextureLevel& base = st.texture->levels[0];
    // Texels crossed by one step right and one step down. The larger decides: above 1 the texture
    // is being shrunk.
    double ax = std::hypot(dudx * base.width, dvdx * base.height);
    double ay = std::hypot(dudy * base.width, dvdy * base.height);
    double rho = std::max(ax, ay);
    bool minifying = rho > 1.0;
    size_t level = 0;
    if (minifying && st.mipFilter != D3DTFP_NONE && st.texture->levels.size() > 1)
    {
        // Rounds to the nearest level: 2.5 texels per pixel has log2 1.32 and takes level 1, while
        // 3 has 1.58 and takes level 2. The clamp keeps strong shrinking on the last level.
        double l = std::floor(std::log2(rho) + 0.5);
        level = size_t(std::clamp(l, 0.0, double(st.texture->levels.size() - 1)));
    }
    const TextureLevel& lv = st.texture->levels[level];
    c.tex = lv.argb;
    c.alphaRows = lv.alphaRows;
    c.live = lv.live;
    c.tpitch = lv.pitch;
    c.tw = lv.width;
    c.th = lv.height;
    c.alphaOr = st.texture->alphaOr;
    bool linear = minifying ? st.minFilter != D3DTFN_POINT : st.magFilter != D3DTFG_POINT;
    c.texKind = linear ? TexKind::Bilinear : TexKind::Point;
}

namespace
{
// A bilinear quad drawn one texel per pixel with texel centres on pixel centres is
// point sampling: the filter weights are all zero. Taking it as such keeps the
// texels exact and lets copies run as copies.
void SnapExactTexels(Ctx& c)
{
    if (c.texKind != TexKind::Bilinear)
        return;
    // Coordinates are in 1/65536 texel. The offset may be off by 128 units, or 1/512 texel; the
    // slope tolerance is much tighter because its error adds up with every pixel.
    constexpr double one = 65536.0, slope = 1e-4, frac = 128.0;
    auto near = [](double a, double b, double tol) { return std::fabs(a - b) <= tol; };
    if (!near(c.s.dx, one, slope) || !near(c.s.dy, 0, slope) || !near(c.t.dx, 0, slope) ||
        !near(c.t.dy, one, slope))
        return;
    double sk = std::round(c.s.c / one) * one, tk = std::round(c.t.c / one) * one;
    if (!near(c.s.c, sk, frac) || !near(c.t.c, tk, frac))
        return;
    c.texKind = TexKind::Point;
    // The bilinear planes were shifted back by half a texel. Adding it again puts each pixel on a
    // texel centre, as far as possible from the neighbouring texels.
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
    // The first three corners may be nearly in line even in a large polygon. Planes through them
    // would magnify rounding errors, so the polygon is refused and gets split.
    if (std::fabs(su.det) < 1.0)
        return false;
    auto fits = [&](double a0, double a1, double a2, auto value, double tol)
    {
        Plane p = su.Make(a0, a1, a2);
        // Starts at corner 3, since the plane passes through the first three by construction.
        for (int k = 3; k < n; ++k)
            if (std::fabs(p.At(double(X[k]) / kSub, double(Y[k]) / kSub) - value(*v[k])) > tol)
                return false;
        return true;
    };
    // A polygon filled whole must have the same rhw at every corner, so it never needs the
    // perspective division.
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
        // A quarter of a channel step absorbs rounding in the plane but still catches a corner
        // that differs by one.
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
    // With three corners Polygon skips its convexity and plane tests, so the fan it makes through
    // this method can't recurse further.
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
        // 10.3 becomes 2637 (2636.8 rounded). Polygons sharing a vertex position get the same grid
        // point, which keeps their common edges identical.
        X[i] = std::llround(double(v[i]->x) * kSub);
        Y[i] = std::llround(double(v[i]->y) * kSub);
    }
    int64_t area = 0;
    for (int i = 0; i < n; ++i)
    {
        int j = (i + 1) % n;
        // Shoelace sum: twice the signed area in grid units. It is exact, so zero means truly no
        // area.
        area += X[i] * Y[j] - X[j] * Y[i];
    }
    if (area == 0)
        return;
    if (area < 0)
    {
        // Makes the area positive, which the edge set-up below depends on; both windings are
        // therefore drawn. Vertex 0 stays first, and the three arrays must be reversed together.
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
            // With positive area, each turn from one edge to the next must not be negative. Zero
            // is allowed, so corners lying on a straight side are accepted.
            convex = (X[j] - X[i]) * (Y[k] - Y[j]) - (Y[j] - Y[i]) * (X[k] - X[j]) >= 0;
        }
        if (!convex || !Coplanar(v, X, Y, n))
        {
            // Five corners give (0,1,2), (0,2,3) and (0,3,4). Using the given order keeps the
            // caller's first vertex in front, so flat shading has one colour across the fan.
            for (int i = 1; i + 1 < n; ++i)
                Triangle(*given[0], *given[i], *given[i + 1]);
            return;
        }
    }
    const State& st = mState;
    const RECT& sc = st.scissor;
    int64_t minY = *std::min_element(Y, Y + n), maxY = *std::max_element(Y, Y + n);
    int64_t minX = *std::min_element(X, X + n), maxX = *std::max_element(X, X + n);
    // Pixel centres lie on whole coordinates, so the first row is rounded up and the last one
    // down. Y from 257 to 600 gives ceil(1.004) = 2 and floor(2.34) = 2, a single row. The end
    // values are inclusive, hence bottom - 1.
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
    // Never zero here: for a triangle it is the area tested above divided by 65536, and larger
    // polygons have passed the check in Coplanar.
    su.det = (su.x[1] - su.x[0]) * (su.y[2] - su.y[0]) - (su.x[2] - su.x[0]) * (su.y[1] - su.y[0]);

    Ctx c;
    c.state = &st;
    c.target = &mTarget;
    float q0 = v[0]->rhw, q1 = v[1]->rhw, q2 = v[2]->rhw;
    // Equal rhw values make perspective and plain interpolation the same, so the division is
    // skipped. Corners that are not all positive also fall back to plain interpolation.
    c.persp = st.perspective && !(q0 == q1 && q1 == q2) && q0 > 0 && q1 > 0 && q2 > 0;
    Plane pu = su.Make(v[0]->u, v[1]->u, v[2]->u), pv = su.Make(v[0]->v, v[1]->v, v[2]->v);
    ChooseTexture(st, c, pu.dx, pv.dx, pu.dy, pv.dy);
    if (c.texKind != TexKind::None)
    {
        double sw = double(c.tw) * 65536.0, th = double(c.th) * 65536.0;
        // Bilinear filtering counts from texel centres, so half a texel is taken off: position
        // 3.5, the centre of texel 3, becomes 3.0 with no weight on its neighbour.
        double off = c.texKind == TexKind::Bilinear ? -32768.0 : 0.0;
        if (c.persp)
        {
            c.q = su.Make(q0, q1, q2);
            // u times rhw is linear on the screen where u alone isn't. The offset is multiplied by
            // rhw too, so that dividing by the interpolated rhw gives it back unchanged.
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
                // Offsets of eight neighbouring pixels from the first. The product is unsigned so
                // that it wraps, where signed overflow would be undefined.
                c.dsLane[k] = int32_t(uint32_t(k) * uint32_t(c.dsdx));
                c.dtLane[k] = int32_t(uint32_t(k) * uint32_t(c.dtdx));
            }
        }
    }
    else if (c.persp)
        c.q = su.Make(q0, q1, q2);
    // Colours: flat shading takes the first vertex of the primitive as given.
    uint32_t d0 = va.diffuse;
    // Comparing three corners is enough: in a larger polygon Coplanar has already shown that the
    // rest lie on the same plane, which is constant here.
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
        // Specular with black RGB at every corner adds nothing, so it is switched off; the mask
        // leaves out the alpha byte.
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
    // Records the corners after any reversal. A split polygon has returned by now, so its
    // triangles are recorded one by one instead.
    if (gRecording.load(std::memory_order_relaxed))
        RecordPrimitive(st, mTarget, 0, v, n);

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
        // A > 0 is a left edge and a horizontal edge with B > 0 is a top one. Elsewhere the bias
        // of -1 turns >= 0 into > 0, exact for integers, so a pixel on an edge shared by two
        // polygons is drawn once.
        bool topLeft = A > 0 || (A == 0 && B > 0);
        int64_t bias = topLeft ? 0 : -1; // inside: A*x + B*y + C + bias >= 0
        int64_t yf = int64_t(yStart) * kSub;
        Edge& e = edges[i];
        if (A == 0)
        {
            e.kind = 0;
            // A horizontal edge doesn't depend on x: it accepts or rejects whole rows.
            e.k = B * yf + C + bias;
            e.ks = B * kSub;
            continue;
        }
        // Solve A*(px*kSub) + K >= 0, K = B*yf + C + bias, for the pixel column px.
        int64_t K = B * yf + C + bias;
        int64_t D = (A > 0 ? A : -A) * kSub;
        // With A = 512 and K = -700000, N is 700000 and D is 131072. That gives q = 5 and r =
        // 44640, so the left bound rounds up to column 6.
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
                // The row is only marked, without leaving the loop, because every edge must still
                // step on to the next row.
                if (e.k < 0)
                    empty = true;
                e.k += e.ks;
                continue;
            }
            // A left bound rounds up when there is a remainder. A right bound is the floor, which
            // q already holds.
            int64_t bound = e.q + (e.kind == 1 && e.r > 0 ? 1 : 0);
            if (e.kind == 1)
                left = std::max(left, bound);
            else
                right = std::min(right, bound);
            e.q += e.qs;
            e.r += e.rs;
            // Both r and rs are in 0 to d - 1, so their sum is below 2 * d and one correction
            // restores the range. No error builds up, however many rows are stepped.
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

void Rasterizer::Point(const Vertex& a)
{
    if (!mReady || !std::isfinite(a.x) || !std::isfinite(a.y) || std::fabs(a.x) > kGuard ||
        std::fabs(a.y) > kGuard)
        return;
    // Takes the nearest pixel, with halves going up: 10.5 gives 11. The guard test above keeps the
    // conversion to int in range.
    int px = int(std::floor(a.x + 0.5)), py = int(std::floor(a.y + 0.5));
    const RECT& sc = mState.scissor;
    if (px < sc.left || px >= sc.right || py < sc.top || py >= sc.bottom)
        return;
    Ctx c;
    c.state = &mState;
    c.target = &mTarget;
    // With no change across the pixel, the point counts as magnified: it uses level 0 and the
    // magnification filter.
    ChooseTexture(mState, c, 0, 0, 0, 0);
    c.diffuse = a.diffuse;
    c.specular = mState.specular && (a.specular & 0x00FFFFFF) != 0;
    for (int i = 0; i < 3; ++i)
        c.spc[i] = Plane{double(Channel(a.specular, i)) * 65536.0, 0, 0};
    if (c.texKind != TexKind::None)
    {
        double off = c.texKind == TexKind::Bilinear ? -32768.0 : 0.0;
        // Zero slopes keep the texture position constant, with the same half-texel shift for
        // bilinear filtering as in Polygon.
        c.s = Plane{a.u * c.tw * 65536.0 + off, 0, 0};
        c.t = Plane{a.v * c.th * 65536.0 + off, 0, 0};
    }
    c.z = Plane{a.z, 0, 0};
    FillCommon(mState, c);
    c.fastOk = false;
    if (gRecording.load(std::memory_order_relaxed))
    {
        const Vertex* one[1] = {&a};
        RecordPrimitive(mState, mTarget, 2, one, 1);
    }
    // The first and last columns are both inclusive, so passing px twice fills exactly one pixel.
    SpanGeneric(c, py, px, px);
}
} // namespace compat::raster
