/*
 * Turns live particle records into textured quads and sends them to the renderer. Draw sets the
 * texture and blend mode and calls WriteVertices, which counts the particles to draw, has
 * EnsureBuffers size the buffers and emits one quad per particle; Draw then sends the result in
 * one or more calls. The vertex and index buffers are shared by all renderers, so written vertices
 * last only until another WriteVertices call. The last renderer destroyed frees them.
 */
#include "particles/t2dparticlerenderer.h"

#include <climits>
#include <cstring>
#include <new>

#include "app/tplatform.h"
#include "base/trect.h"
#include "particles/tparticleeval.h"
#include "render/ttexture.h"

#include "render/tanimatedtexture.h"

namespace
{

// One quad corner, measured from the centre, so that scaling and turning happen about the middle.
struct Corner
{
    // u and v are 0 or 1 and select a side of the texture rectangle; ox and oy are fractions of
    // the quad size.
    float u, v, ox, oy;
};

// Corner order matters: EnsureBuffers builds the triangles 0,1,2 and 1,3,2 from it.
const Corner kIndexedCorners[4] = {
    {0, 0, -0.5f, -0.5f}, {1, 0, 0.5f, -0.5f}, {0, 1, -0.5f, 0.5f}, {1, 1, 0.5f, 0.5f}};
// The same two triangles written out, with the shared corners repeated.
const Corner kUnindexedCorners[6] = {{0, 0, -0.5f, -0.5f}, {1, 0, 0.5f, -0.5f}, {0, 1, -0.5f, 0.5f},
                                     {1, 0, 0.5f, -0.5f},  {1, 1, 0.5f, 0.5f},  {0, 1, -0.5f, 0.5f}};

// 16-bit indices reach the first 65536 vertices: an indexed draw sends at most
// this many quads, and larger pools are drawn in several calls.
const int kQuadsPerIndexedDraw = 65536 / 4;

// The buffers every 2-D renderer shares.
TVertex* gVertices = nullptr;
// Counted in vertices, not quads.
int gVertexCapacity = 0;
// The layout the buffers were built for, 4 or 6, and 0 without buffers. A renderer using the other
// layout forces a rebuild.
int gVerticesPerQuad = 0;
uint16_t* gIndices = nullptr;
int gRenderers = 0;

// NaN fails the first comparison and becomes 0, so the integer conversions in PackColor stay
// defined.
float Unit(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Channels are clamped to 0..1 first, so a value out of range cannot spill
// into the next channel of the packed word.
uint32_t PackColor(const float* c, float opacity)
{
    uint32_t r = uint32_t(Unit(c[0]) * 255.0f);
    uint32_t g = uint32_t(Unit(c[1]) * 255.0f);
    uint32_t b = uint32_t(Unit(c[2]) * 255.0f);
    // Alpha is truncated twice: 0.5 at opacity 0.5 gives 127, then 63.
    uint32_t a = uint32_t(float(uint32_t(Unit(c[3]) * 255.0f)) * Unit(opacity));
    return a << 24 | r << 16 | g << 8 | b;
}

// The defaults map the whole texture onto a quad of one unit.
struct QuadFrame
{
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1; // texture rectangle
    float sx = 1, sy = 1;                 // quad size before the particle's scale
    float dx = 0, dy = 0;                 // centre shift before the particle's scale
};

// The up vector (ux, uy) gives the quad's other axis as (-uy, ux), so the default up of (0, -1)
// leaves it unturned. A 32 by 32 quad at (100, 50) with scale 1 then has its first corner at (84,
// 34), before base is added. The up vector is not normalised here: its length scales the quad as
// well.
void EmitQuad(const float* p, const TVec3& base, uint32_t diffuse, const QuadFrame& frame,
              const Corner* corners, int k, TVertex* out)
{
    float px = p[T2dParticleRenderer::kPosition] + base.x + frame.dx * p[T2dParticleRenderer::kScale];
    float py = p[T2dParticleRenderer::kPosition + 1] + base.y + frame.dy * p[T2dParticleRenderer::kScale];
    float ux = p[T2dParticleRenderer::kUp];
    float uy = p[T2dParticleRenderer::kUp + 1];
    float sx = frame.sx * p[T2dParticleRenderer::kScale];
    float sy = frame.sy * p[T2dParticleRenderer::kScale];
    for (int i = 0; i < k; ++i)
    {
        const Corner& c = corners[i];
        TVertex& v = out[i];
        v.x = px - uy * sx * c.ox - ux * sy * c.oy;
        v.y = py - uy * sy * c.oy + ux * sx * c.ox;
        v.z = base.z;
        v.diffuse = diffuse;
        // Corner values are exactly 0 or 1, so comparing floats for equality is reliable here.
        v.u = c.u == 0 ? frame.u0 : frame.u1;
        v.v = c.v == 0 ? frame.v0 : frame.v1;
    }
}

} // namespace

T2dParticleRenderer::T2dParticleRenderer()
{
    // Listed in the order of the layout enum: position, up (0, -1), scale 1, opaque white, frame
    // 0.
    const float defaults[kDefaultSize] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
    std::memcpy(mDefault, defaults, sizeof mDefault);
    mUnindexed = TPlatform::GetSetting("brokenindexedverts", TString()).ToInt() != 0;
    ++gRenderers;
}

T2dParticleRenderer::~T2dParticleRenderer()
{
    // The capacity and layout are zeroed with the pointers, so a renderer created later allocates
    // again instead of trusting old sizes.
    if (--gRenderers == 0)
    {
        delete[] gVertices;
        delete[] gIndices;
        gVertices = nullptr;
        gIndices = nullptr;
        gVertexCapacity = 0;
        gVerticesPerQuad = 0;
    }
}

// The widths 2, 2, 1, 4 and 1 add up to kDefaultSize. Their order has to match the layout enum,
// because EmitQuad and WriteVertices read the records by those offsets.
TString T2dParticleRenderer::GetInitScript() const
{
    return "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = "
           "Allocate(4);\npFrame = "
           "Allocate(1);\n";
}

void T2dParticleRenderer::SetOption(const TString& name, const float* values)
{
    if (name == TString("blendmode"))
    {
        int mode = ParticleIndex(values[0]);
        // INT_MIN from ParticleIndex falls back to mode 0.
        mBlendMode = mode == INT_MIN ? 0 : mode;
    }
}

void T2dParticleRenderer::SetTexture(const std::shared_ptr<TTexture>& texture)
{
    mTexture = texture;
    // A null texture leaves the last quad size in place.
    if (mTexture)
        mQuadSize = TVec2(float(mTexture->GetWidth()), float(mTexture->GetHeight()));
}

// The pointer is null before the first allocation and goes stale when EnsureBuffers reallocates.
const TVertex* T2dParticleRenderer::GetVertices()
{
    return gVertices;
}

int T2dParticleRenderer::GetVertexCapacity()
{
    return gVertexCapacity;
}

const uint16_t* T2dParticleRenderer::GetIndices()
{
    return gIndices;
}

// Keeps the buffers if the layout matches and they are large enough; otherwise it replaces both.
// Old contents are not copied, so this must run before any vertex is written.
void T2dParticleRenderer::EnsureBuffers(int particles)
{
    int k = mUnindexed ? 6 : 4;
    if (gVerticesPerQuad == k && (long long)gVertexCapacity >= (long long)particles * k)
        return;
    // Room for twice the particles avoids reallocating at each small rise: 100 indexed particles
    // get 800 vertices. The 64-bit product cannot wrap before the limit check below.
    long long capacity = (long long)k * 2 * particles;
    delete[] gVertices;
    delete[] gIndices;
    gIndices = nullptr;
    gVertexCapacity = 0;
    gVerticesPerQuad = 0;
    gVertices = capacity <= 0x7FFFFFFF ? new (std::nothrow) TVertex[size_t(capacity)]() : nullptr;
    // The layout is still 0 here, so the next call tries again.
    if (!gVertices)
        return;
    gVertexCapacity = int(capacity);
    gVerticesPerQuad = k;
    const Corner* corners = mUnindexed ? kUnindexedCorners : kIndexedCorners;
    for (int i = 0; i < gVertexCapacity; ++i)
    {
        // EmitQuad does not write reserved and specular, so they are filled once per allocation.
        gVertices[i].reserved = 0.5f;
        gVertices[i].specular = 0xFFFFFFFFu;
        gVertices[i].u = corners[i % k].u;
        gVertices[i].v = corners[i % k].v;
    }
    if (!mUnindexed)
    {
        int quads = 2 * particles < kQuadsPerIndexedDraw ? 2 * particles : kQuadsPerIndexedDraw;
        gIndices = new (std::nothrow) uint16_t[size_t(quads) * 6];
        for (int q = 0; gIndices && q < quads; ++q)
        {
            // The last quad, 16383, starts at 65532 and ends at 65535, the highest 16-bit index.
            // Quad 1 yields 4,5,6,5,7,6.
            uint16_t c = uint16_t(4 * q);
            uint16_t* out = gIndices + 6 * q;
            out[0] = c;
            out[1] = uint16_t(c + 1);
            out[2] = uint16_t(c + 2);
            out[3] = uint16_t(c + 1);
            out[4] = uint16_t(c + 3);
            out[5] = uint16_t(c + 2);
        }
    }
}

int T2dParticleRenderer::WriteVertices(const TVec3& offset, float opacity, const TParticleList& live,
                                       int capacity)
{
    // The buffers are sized by the particles drawn, not by the pool: a large
    // pool with few live particles must not cost vertices for all of them.
    int drawn = 0;
    for (TParticleNode* node = live.First(); node && drawn < capacity; node = node->next)
        ++drawn;
    EnsureBuffers(drawn);
    int k = mUnindexed ? 6 : 4;
    const Corner* corners = mUnindexed ? kUnindexedCorners : kIndexedCorners;
    // Without memory nothing is written, and Draw sends nothing for a count of 0.
    if (!gVertices || (!mUnindexed && !gIndices))
        return 0;
    // Half-pixel alignment.
    TVec3 base(offset.x - 0.5f, offset.y - 0.5f, offset.z);
    QuadFrame still;
    still.sx = mQuadSize.x;
    still.sy = mQuadSize.y;

    TAnimatedTexture* animated = mTexture && mTexture->IsKindOf(TAnimatedTexture::ClassId)
                                     ? static_cast<TAnimatedTexture*>(mTexture.get())
                                     : nullptr;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    bool ownSize = false;
    TRect rect0;
    TVec2 reg0;
    if (animated)
    {
        animated->GetSurfaceSize(&surfaceWidth, &surfaceHeight);
        ownSize = GetSettingBool("animatedparticles");
        // Frame 0 is the reference that the other frames are aligned to.
        rect0 = animated->GetFrameRect(0);
        reg0 = animated->GetFrameRegistration(0);
    }

    int written = 0;
    // Only whole quads that fit the buffer are written.
    for (TParticleNode* node = live.First(); node && written + k <= gVertexCapacity; node = node->next)
    {
        const float* p = node->record;
        const QuadFrame* frame = &still;
        QuadFrame moving;
        if (animated)
        {
            int f = ParticleIndex(p[kFrame]);
            TRect rect = animated->GetFrameRect(f);
            moving = still;
            // An empty surface would mean dividing by zero; the full 0 to 1 rectangle stays
            // instead.
            if (surfaceWidth > 0 && surfaceHeight > 0)
            {
                moving.u0 = float(rect.left) / float(surfaceWidth);
                moving.v0 = float(rect.top) / float(surfaceHeight);
                moving.u1 = float(rect.right) / float(surfaceWidth);
                moving.v1 = float(rect.bottom) / float(surfaceHeight);
            }
            if (ownSize)
            {
                int fw = rect.right - rect.left;
                int fh = rect.bottom - rect.top;
                int fw0 = rect0.right - rect0.left;
                int fh0 = rect0.bottom - rect0.top;
                TVec2 reg = animated->GetFrameRegistration(f);
                moving.sx = float(fw);
                moving.sy = float(fh);
                // Keeps the registration point still while frame sizes change. If frame 0 is 32
                // wide with registration 16 and this frame is 48 wide with registration 20, the
                // shift is 16 - 20 + 8 = 4: the left edge lands at -20 and the registration point
                // at 0, as in frame 0.
                moving.dx = reg0.x - reg.x + float((fw - fw0) / 2);
                moving.dy = reg0.y - reg.y + float((fh - fh0) / 2);
            }
            frame = &moving;
        }
        EmitQuad(p, base, PackColor(p + kColor, opacity), *frame, corners, k, gVertices + written);
        written += k;
    }
    return written;
}

void T2dParticleRenderer::Draw(const TVec3& offset, float opacity, const TParticleList& live, int capacity)
{
    // Cleared before the early return, so a skipped draw reports 0.
    mLastVertices = 0;
    mLastIndices = 0;
    if (capacity <= 0)
        return;
    TRenderer* renderer = TRenderer::Get();
    renderer->SetTexture(mTexture);
    renderer->SetBlendMode(mBlendMode);
    int vertices = WriteVertices(offset, opacity, live, capacity);
    if (vertices > 0)
    {
        if (mUnindexed)
        {
            TVertexSet set;
            set.SetLVertices(gVertices, vertices);
            renderer->DrawVertices(TRenderer::kTriangleList, set);
            mLastVertices = vertices;
        }
        else
        {
            // Each call's vertex set starts at its own first vertex, so the same indices serve
            // every batch. 20000 quads are 80000 vertices, sent as 65536 and then 14464 with 21696
            // indices.
            for (int first = 0; first < vertices; first += 4 * kQuadsPerIndexedDraw)
            {
                int count =
                    vertices - first < 4 * kQuadsPerIndexedDraw ? vertices - first : 4 * kQuadsPerIndexedDraw;
                TVertexSet set;
                set.SetLVertices(gVertices + first, count);
                renderer->DrawIndexedVertices(TRenderer::kTriangleList, set, gIndices, count / 4 * 6);
                mLastVertices += count;
                mLastIndices += count / 4 * 6;
            }
        }
    }
    // Mode 0 is restored even when nothing was drawn, so this blend mode does not carry over to
    // later drawing.
    renderer->SetBlendMode(0);
}
