// The particle collection and the 2-D renderer: records, quad corners,
// colours, options and what a draw sends.
#include <vector>

#include "particles/t2dparticlerenderer.h"
#include "particles/tparticlecollection.h"
#include "render/ttexture.h"
#include "tests/win32/displayfixture.h"

namespace
{

// A texture that only reports a size.
class SizedTexture : public TTexture
{
public:
    // Quad corners are derived from these two numbers, so no pixels are needed.
    SizedTexture(int w, int h) : mW(w), mH(h) {}
    int GetWidth() const override { return mW; }
    int GetHeight() const override { return mH; }

private:
    int mW, mH;
};

// One particle record in a pool of its own, starting as the default particle.
struct OneParticle
{
    explicit OneParticle(const T2dParticleRenderer& r)
    {
        pool.Setup(1, 10, nullptr);
        // The node is filled before Spawn puts it on the live list. The copy length of 10 must
        // match both the record width given to Setup and the renderer's default particle.
        node = pool.FirstFree();
        std::copy(r.GetDefaultParticle(), r.GetDefaultParticle() + 10, node->record);
        pool.Spawn(node);
    }
    // The floats follow the order of the renderer's init script: position 0 and 1, up 2 and 3,
    // scale 4, colour 5 to 8, frame 9.
    float* p() { return node->record; }
    TParticleCollection pool;
    TParticleNode* node;
};

struct Point
{
    float x, y;
    // Exact comparison is fine here because the expected corners are multiples of one half, which
    // a float holds exactly.
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

std::vector<Point> Corners(int count)
{
    std::vector<Point> out;
    // The vertex memory is static and shared by the renderers, so this shows the latest
    // WriteVertices, whichever renderer made it. The count must not exceed what that call wrote.
    for (int i = 0; i < count; ++i)
        out.push_back({T2dParticleRenderer::GetVertices()[i].x, T2dParticleRenderer::GetVertices()[i].y});
    return out;
}

// Takes n free records as default particles.
void SpawnDefaults(const T2dParticleRenderer& r, TParticleCollection& pool, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // FirstFree returns null once the pool is full, so the caller must leave room for n more
        // particles.
        TParticleNode* node = pool.FirstFree();
        std::copy(r.GetDefaultParticle(), r.GetDefaultParticle() + 10, node->record);
        pool.Spawn(node);
    }
}

// One frame on the display with the pool drawn at (100, 100).
void DrawFrame(T2dParticleRenderer& r, const TParticleCollection& pool)
{
    TRenderer* renderer = TRenderer::Get();
    // A failed ASSERT leaves only this helper. The calling test goes on to its own checks of the
    // counts.
    ASSERT_TRUE(renderer->BeginDraw(false));
    ASSERT_TRUE(renderer->Begin2d());
    r.Draw(TVec3(100, 100, 0), 1.0f, pool.GetLive(), pool.GetCapacity());
    renderer->End2d();
    renderer->EndDraw(false);
}

// GoogleTest finds this by argument lookup in the namespace of Point and uses it to print corners
// when a comparison fails.
void PrintTo(const Point& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

} // namespace

TEST(ParticleCollection, SetupHandsOutTheLastRecordFirst)
{
    TParticleCollection pool;
    ASSERT_TRUE(pool.Setup(4, 3, nullptr));
    std::vector<int> order;
    while (TParticleNode* n = pool.FirstFree())
    {
        // The distance in floats from record 0, divided by the width of 3, gives the record's
        // number.
        order.push_back(int(n->record - pool.GetRecord(0)) / 3);
        pool.Spawn(n);
    }
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(pool.GetLiveCount(), 4);
    // The stride is in bytes: 3 floats of 4 bytes.
    EXPECT_EQ(pool.GetStride(), 12);
    // Live list: newest first; an expired record is the next handed out.
    TParticleNode* newest = pool.GetLive().First();
    // Records were handed out as 3, 2, 1, 0, so record 0 is the newest and record 1 follows it.
    // Expiring record 1 must link record 0 to record 2.
    EXPECT_EQ(newest->record, pool.GetRecord(0));
    TParticleNode* second = newest->next;
    pool.Expire(second);
    EXPECT_EQ(pool.GetLiveCount(), 3);
    EXPECT_EQ(pool.FirstFree(), second);
    EXPECT_EQ(newest->next->record, pool.GetRecord(2));

    // Reset gives up the storage, so the node pointers taken above are not used after it.
    pool.Reset();
    EXPECT_FALSE(pool.HasStorage());
    EXPECT_EQ(pool.GetCapacity(), 0);
    EXPECT_EQ(pool.FirstFree(), nullptr);
}

// The shared vertex memory follows the particles drawn, whatever the pool's
// size: room for twice the live particles, grown only when more are drawn.
TEST(ParticleRenderer, VertexMemoryFollowsTheParticlesDrawn)
{
    for (bool broken : {false, true})
    {
        SCOPED_TRACE(broken);
        TPlatform::SetSetting("brokenindexedverts", broken ? "1" : "");
        // A quad needs 4 vertices when indices share its corners, and 6 when its two triangles are
        // written out in full.
        const int k = broken ? 6 : 4;
        T2dParticleRenderer r;
        TParticleCollection pool;
        // Far more than is ever drawn here, so memory sized by the pool would miss every expected
        // capacity.
        const int capacity = 400000;
        ASSERT_TRUE(pool.Setup(capacity, 10, nullptr));
        struct Step
        {
            int live;
            int vertexCapacity;
        };
        // One particle gives room for 2 quads. Three do not fit, so room grows to 6, two leave it
        // alone, and seven grow it to 14. The second pass expects 12 vertices although the first
        // ended at 56, so the shared memory has to start over between the passes.
        for (const Step& step : {Step{1, k * 2}, Step{3, k * 6}, Step{2, k * 6}, Step{7, k * 14}})
        {
            SCOPED_TRACE(step.live);
            while (pool.GetLiveCount() < step.live)
                SpawnDefaults(r, pool, 1);
            while (pool.GetLiveCount() > step.live)
                pool.Expire(pool.GetLive().First());
            EXPECT_EQ(r.WriteVertices(TVec3(0, 0, 0), 1.0f, pool.GetLive(), pool.GetCapacity()),
                      k * step.live);
            EXPECT_EQ(T2dParticleRenderer::GetVertexCapacity(), step.vertexCapacity);
        }
    }
    // Settings are global and this test has no fixture to clear them, so a leftover value would
    // reach later tests.
    TPlatform::ClearSettings();
}

TEST(ParticleRenderer, DefaultsAndOptions)
{
    T2dParticleRenderer r;
    EXPECT_EQ(r.GetDefaultParticleSize(), 10);
    EXPECT_EQ(std::vector<float>(r.GetDefaultParticle(), r.GetDefaultParticle() + 10),
              (std::vector<float>{0, 0, 0, -1, 1, 1, 1, 1, 1, 0}));
    // The members must be allocated in the order and widths of the default particle above, 2 + 2 +
    // 1 + 4 + 1 = 10 floats. A change to one needs the same change to the other.
    EXPECT_EQ(r.GetInitScript(),
              TString("pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = "
                      "Allocate(4);\npFrame = Allocate(1);\n"));
    EXPECT_EQ(r.GetQuadSize().x, 1.0f);
    // The mode is cut to a whole number and not rounded: 2.9 becomes 2.
    const float blend[4] = {2.9f, 0, 0, 0};
    r.SetOption("blendmode", blend);
    EXPECT_EQ(r.GetBlendMode(), 2);
    const float other[4] = {4, 0, 0, 0};
    // An unknown option name must leave the blend mode at 2 and not take the 4.
    r.SetOption("something", other);
    EXPECT_EQ(r.GetBlendMode(), 2);
}

TEST(ParticleRenderer, CornersScaleAndRotation)
{
    T2dParticleRenderer r;
    r.SetTexture(std::make_shared<SizedTexture>(32, 16));
    OneParticle one(r);
    ASSERT_EQ(r.WriteVertices(TVec3(0, 0, 0), 1.0f, one.pool.GetLive(), 1), 4);
    // Half of 32 by 16 is 16 by 8, and each corner is shifted by -0.5: x runs from -16.5 to 15.5
    // and y from -8.5 to 7.5. The order is top left, top right, bottom left, bottom right.
    EXPECT_EQ(Corners(4),
              (std::vector<Point>{{-16.5f, -8.5f}, {15.5f, -8.5f}, {-16.5f, 7.5f}, {15.5f, 7.5f}}));
    // The pointer is read again after later writes. That works because the memory is only replaced
    // when more particles are drawn, and there is one throughout.
    const TVertex* v = T2dParticleRenderer::GetVertices();
    EXPECT_EQ(v[3].u, 1.0f);
    EXPECT_EQ(v[3].v, 1.0f);
    EXPECT_EQ(v[1].reserved, 0.5f);
    EXPECT_EQ(v[1].specular, 0xFFFFFFFFu);

    // Up (1, 0): turned 90 degrees clockwise.
    one.p()[2] = 1;
    one.p()[3] = 0;
    r.WriteVertices(TVec3(0, 0, 0), 1.0f, one.pool.GetLive(), 1);
    // The turn maps (x, y) to (-y, x) before the half pixel shift: (-16, -8) becomes (8, -16) and
    // then (7.5, -16.5).
    EXPECT_EQ(Corners(4),
              (std::vector<Point>{{7.5f, -16.5f}, {7.5f, 15.5f}, {-8.5f, -16.5f}, {-8.5f, 15.5f}}));

    // Up (0, -2): twice the size; offset and depth carried over.
    one.p()[2] = 0;
    one.p()[3] = -2;
    r.WriteVertices(TVec3(10, 20, 0.25f), 1.0f, one.pool.GetLive(), 1);
    // The length of up scales the quad, so the half sizes are 32 and 16. The first corner is 10 -
    // 32 - 0.5 = -22.5 and 20 - 16 - 0.5 = 3.5.
    EXPECT_EQ(Corners(4),
              (std::vector<Point>{{-22.5f, 3.5f}, {41.5f, 3.5f}, {-22.5f, 35.5f}, {41.5f, 35.5f}}));
    EXPECT_EQ(v[0].z, 0.25f);
}

TEST(ParticleRenderer, ColoursArePackedAndClamped)
{
    T2dParticleRenderer r;
    OneParticle one(r);
    // Colours are given as red, green, blue, alpha and packed with alpha in the top byte. Opacity
    // multiplies alpha only. The product with 255 is cut off, so 0.5 gives 127, or 7F, and NaN
    // becomes 0.
    const struct
    {
        float c[4];
        float opacity;
        uint32_t argb;
    } cases[] = {
        {{1, 0.5f, 0, 0.5f}, 1.0f, 0x7FFF7F00u},
        {{1, 1, 1, 1}, 0.5f, 0x7FFFFFFFu},
        // Out of range: clamped, not spilled into the neighbouring channel.
        {{2, -1, 0.5f, 1.5f}, 1.0f, 0xFFFF007Fu},
        {{NAN, 0, 0, 1}, 1.0f, 0xFF000000u},
    };
    for (const auto& c : cases)
    {
        std::copy(c.c, c.c + 4, one.p() + 5);
        r.WriteVertices(TVec3(0, 0, 0), c.opacity, one.pool.GetLive(), 1);
        EXPECT_EQ(T2dParticleRenderer::GetVertices()[0].diffuse, c.argb) << std::hex << c.argb;
    }
}

TEST_F(DisplayTest, ParticleDrawSendsIndexedOrUnindexedQuads)
{
    REQUIRE_STAND_IN_DEVICES();
    SetAssetManager(mAssets);
    SetDisplay(800, 600, false);
    for (bool broken : {false, true})
    {
        SCOPED_TRACE(broken);
        TPlatform::SetSetting("brokenindexedverts", broken ? "1" : "");
        T2dParticleRenderer r;
        EXPECT_EQ(r.IsUnindexed(), broken);
        TParticleCollection pool;
        pool.Setup(5, 10, nullptr);
        SpawnDefaults(r, pool, 3);
        DrawFrame(r, pool);
        // Three quads take 3 * 4 = 12 vertices with 3 * 6 = 18 indices, or 18 vertices and no
        // indices.
        EXPECT_EQ(r.GetLastVertexCount(), broken ? 18 : 12);
        EXPECT_EQ(r.GetLastIndexCount(), broken ? 0 : 18);
        // Room for twice the particles drawn, not for the pool.
        EXPECT_EQ(T2dParticleRenderer::GetVertexCapacity(), (broken ? 6 : 4) * 6);
        if (!broken)
        {
            const uint16_t* idx = T2dParticleRenderer::GetIndices();
            // Each quad is the triangles 0, 1, 2 and 1, 3, 2, which share the edge from 1 to 2.
            // The next quad repeats the pattern with 4 added.
            EXPECT_EQ(std::vector<uint16_t>(idx, idx + 12),
                      (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
        }
        else
        {
            EXPECT_EQ(T2dParticleRenderer::GetIndices(), nullptr);
        }
    }
    SetAssetManager(nullptr);
}

TEST_F(DisplayTest, LargePoolsAreDrawnInBatchesThatSixteenBitIndicesReach)
{
    REQUIRE_STAND_IN_DEVICES();
    SetAssetManager(mAssets);
    SetDisplay(800, 600, false);
    {
        // The inner block destroys the renderer and the pool before the asset manager is taken
        // away below.
        T2dParticleRenderer r;
        TParticleCollection pool;
        // 17000 quads have 68000 vertices, more than the 65536 a 16-bit index can tell apart. One
        // call reaches 16384 quads, so the remaining 616 need a second.
        const int count = 17000;
        pool.Setup(count, 10, nullptr);
        SpawnDefaults(r, pool, count);
        DrawFrame(r, pool);
        // The counts are totals over the batches of one draw, not those of the last batch.
        EXPECT_EQ(r.GetLastVertexCount(), 4 * count);
        EXPECT_EQ(r.GetLastIndexCount(), 6 * count);
        // The index pattern covers the quads one call reaches, no more.
        const uint16_t* idx = T2dParticleRenderer::GetIndices();
        // Quad 16383 starts at vertex 65532, and place 4 of the pattern adds 3, which gives the
        // highest index of 16 bits.
        EXPECT_EQ(idx[6 * 16383 + 4], 65535);
    }
    SetAssetManager(nullptr);
}
