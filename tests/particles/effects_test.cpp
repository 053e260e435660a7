// The sample effects of assets/fx: run on their own for a while, and drawn
// headless with their pixels checked.
#include <cmath>
#include <filesystem>

#include "particles/t2dparticlerenderer.h"
#include "render/tanimatedtexture.h"
#include "particles/tluaparticlesystem.h"
#include "particlefixture.h"
#include "tests/win32/displayfixture.h"
#include "ui/tscript.h"

namespace
{

// Works in the repository, where the sample effects are.
class InRepository
{
public:
    // The old directory is saved before the switch, and the index is rebuilt after it so that
    // relative asset names resolve against the repository.
    InRepository() : mOld(std::filesystem::current_path())
    {
        std::filesystem::current_path(QM_SOURCE_DIR);
        ClearAssetIndex();
        BuildAssetIndex();
    }
    // Runs on an early return from a failed assertion too, so later tests get their directory
    // back. The index is left empty here, not rebuilt.
    ~InRepository()
    {
        ClearAssetIndex();
        std::filesystem::current_path(mOld);
    }

private:
    std::filesystem::path mOld;
};

// Largest distance of a live particle from a point.
float Spread(const TLuaParticleSystem& s, float x, float y)
{
    // Starts at 0, which is also the answer for an empty pool. Fields 0 and 1 of a record are the
    // position.
    float most = 0;
    for (TParticleNode* n = s.GetCollection().GetLive().First(); n; n = n->next)
        most = std::fmax(most, std::hypot(n->record[0] - x, n->record[1] - y));
    return most;
}

int Brightness(uint32_t argb)
{
    // Sum of red, green and blue, from 0 to 765. Alpha is left out, so opaque black counts as 0.
    return int((argb >> 16 & 0xFF) + (argb >> 8 & 0xFF) + (argb & 0xFF));
}

} // namespace

TEST_F(ParticleTest, SampleEffectsRunOnTheirOwn)
{
    InRepository repository;
    mSystem.reset();

    TLuaParticleSystem sparks;
    ASSERT_TRUE(sparks.Load("assets/fx/sparks.lua"));
    // 50 steps of 20 ms make one second, just enough for the count to reach its steady level.
    for (int i = 0; i < 50; ++i)
        sparks.Update(20);
    // 80 a second, each living a second.
    EXPECT_NEAR(sparks.GetParticleCount(), 80, 2);
    EXPECT_LE(Spread(sparks, 400, 300), 161.0f);
    EXPECT_EQ(static_cast<T2dParticleRenderer*>(sparks.GetRenderer())->GetBlendMode(), 2);

    TLuaParticleSystem smoke;
    ASSERT_TRUE(smoke.Load("assets/fx/smoke.lua"));
    for (int i = 0; i < 100; ++i)
        smoke.Update(40);
    EXPECT_NEAR(smoke.GetParticleCount(), 45, 2);
    // Screen y grows downward, so rising means staying at or below the starting y, with half a
    // pixel of slack.
    for (TParticleNode* n = smoke.GetCollection().GetLive().First(); n; n = n->next)
        EXPECT_LE(n->record[1], 300.5f); // smoke rises

    TLuaParticleSystem shower;
    ASSERT_TRUE(shower.Load("assets/fx/shower.lua"));
    // The peak is kept because the effect ends by itself, and the count at the end would not show
    // that it ever emitted. The 1000 steps of 50 ms bound the loop: an effect that never ends
    // fails the check after 50 seconds of effect time instead of hanging.
    int most = 0;
    for (int i = 0; i < 1000 && !shower.IsDone(); ++i)
    {
        shower.Update(50);
        most = std::max(most, shower.GetParticleCount());
        for (TParticleNode* n = shower.GetCollection().GetLive().First(); n; n = n->next)
            ASSERT_LE(n->record[1], 520.0f);
    }
    EXPECT_GT(most, 50);
    EXPECT_TRUE(shower.IsDone());
    // Checked last, so the log covers all three effects.
    EXPECT_EQ(Log().find("Lua error"), std::string::npos) << Log();
}

TEST_F(DisplayTest, SparksDrawnHeadless)
{
    REQUIRE_STAND_IN_DEVICES();
    SetAssetManager(mAssets);
    SetDisplay(800, 600, false);
    {
        // The inner block destroys the effect with its renderer, then restores the directory, all
        // before the asset manager is taken away below.
        InRepository repository;
        TLuaParticleSystem sparks;
        ASSERT_TRUE(sparks.Load("assets/fx/sparks.lua"));
        auto* renderer = static_cast<T2dParticleRenderer*>(sparks.GetRenderer());
        ASSERT_TRUE(renderer->GetTexture());
        EXPECT_EQ(renderer->GetQuadSize().x, 16.0f);

        // Ten frames of 50 ms are half a second, so about 40 sparks at 80 a second, well over the
        // 20 asked for below.
        for (int frame = 0; frame < 10; ++frame)
        {
            sparks.Update(50);
            ASSERT_TRUE(Renderer()->BeginDraw(false));
            ASSERT_TRUE(Renderer()->Begin2d());
            // Painting the whole screen black each frame leaves only the last frame's sparks in
            // the back buffer, which the pixel checks compare with the current records.
            Renderer()->FillRect(TRect(0, 0, 800, 600), TVec4(0, 0, 0, 1));
            sparks.Draw(TVec3(0, 0, 0));
            Renderer()->End2d();
            Renderer()->EndDraw(false);
        }
        ASSERT_GT(sparks.GetParticleCount(), 20);
        EXPECT_EQ(renderer->GetLastVertexCount(), 4 * sparks.GetParticleCount());

        // Every live spark lights the pixel at its centre; nothing lies far out.
        for (TParticleNode* n = sparks.GetCollection().GetLive().First(); n; n = n->next)
        {
            // The display is 800 by 600 and the effect is drawn without an offset, so positions
            // are pixel coordinates once rounded.
            int x = int(std::lround(n->record[0]));
            int y = int(std::lround(n->record[1]));
            EXPECT_GT(Brightness(BackPixel(Display(), x, y)), 60) << x << "," << y;
        }
        for (int y = 0; y < 600; y += 25)
        {
            for (int x = 0; x < 800; x += 25)
            {
                // Sparks stay within 161 of the centre even after a full second, and half the
                // diagonal of a 16 pixel quad adds about 11, so 200 leaves a margin.
                if (std::hypot(x - 400.0, y - 300.0) > 200)
                {
                    ASSERT_EQ(Brightness(BackPixel(Display(), x, y)), 0) << x << "," << y;
                }
            }
        }
    }
    SetAssetManager(nullptr);
}

TEST_F(DisplayTest, AnimatedTexturesDrawTheParticleFrame)
{
    REQUIRE_STAND_IN_DEVICES();
    SetAssetManager(mAssets);
    SetDisplay(800, 600, false);
    {
        InRepository repository;
        std::shared_ptr<TAnimatedTexture> lamp = TAnimatedTexture::Get("assets/anim/lamp");
        ASSERT_TRUE(lamp);
        int w = 0, h = 0;
        lamp->GetSurfaceSize(&w, &h);
        ASSERT_GT(w, 0);
        T2dParticleRenderer r;
        r.SetTexture(lamp);
        TParticleCollection pool;
        // One record of ten floats, the same length as the default particle copied into it. The
        // copy gives the other fields usable values, so the test only has to vary the frame in
        // field 9.
        pool.Setup(1, 10, nullptr);
        TParticleNode* n = pool.FirstFree();
        std::copy(r.GetDefaultParticle(), r.GetDefaultParticle() + 10, n->record);
        pool.Spawn(n);
        // The setting must make no difference here: both rounds expect the same rectangle and the
        // same 16 pixel width.
        for (bool ownSize : {false, true})
        {
            TPlatform::SetSetting("animatedparticles", ownSize ? "1" : "0");
            n->record[9] = 1.7f; // frame 1: x 16 to 32
            // The fraction of the frame is dropped: 1.7 draws frame 1, where rounding would give
            // frame 2 and start at x 32. Texture coordinates are the pixel edges divided by the
            // surface size.
            ASSERT_EQ(r.WriteVertices(TVec3(0, 0, 0), 1.0f, pool.GetLive(), 1), 4);
            const TVertex* v = T2dParticleRenderer::GetVertices();
            EXPECT_FLOAT_EQ(v[0].u, 16.0f / float(w));
            EXPECT_FLOAT_EQ(v[3].u, 32.0f / float(w));
            EXPECT_FLOAT_EQ(v[0].v, 0.0f);
            EXPECT_FLOAT_EQ(v[3].v, 16.0f / float(h));
            EXPECT_FLOAT_EQ(v[1].x - v[0].x, 16.0f);

            // A frame the texture does not have: an empty rectangle.
            n->record[9] = 9;
            // Writes into the same vertex buffer, so the pointer taken above now shows the new
            // quad.
            r.WriteVertices(TVec3(0, 0, 0), 1.0f, pool.GetLive(), 1);
            EXPECT_EQ(v[3].u, 0.0f);
        }
    }
    SetAssetManager(nullptr);
}
