// Particle renderers. T2dParticleRenderer draws the live particles of one
// system as textured quads facing the camera, in one draw call through the
// renderer facade, and supplies the particle layout every system starts from:
// position, up vector, scale, colour and frame. All 2-D renderers share one
// vertex buffer and one index buffer, sized for twice the most particles
// drawn at once.
#pragma once

#include <cstdint>
#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "particles/tparticlecollection.h"
#include "render/trenderer.h"

class TTexture;

class TParticleRenderer
{
public:
    virtual ~TParticleRenderer() = default;
    virtual void Draw(const TVec3& offset, float opacity, const TParticleList& live, int capacity) = 0;
    virtual void SetTexture(const std::shared_ptr<TTexture>& texture) = 0;
    virtual void SetOption(const TString& name, const float* values) = 0;
    virtual const float* GetDefaultParticle() const = 0;
    virtual int GetDefaultParticleSize() const = 0;
    virtual TString GetInitScript() const = 0;
};

class T2dParticleRenderer : public TParticleRenderer
{
public:
    // Floats of the particle layout.
    enum
    {
        kPosition = 0,
        kUp = 2,
        kScale = 4,
        kColor = 5,
        kFrame = 9,
        kDefaultSize = 10
    };

    T2dParticleRenderer();
    ~T2dParticleRenderer() override;
    T2dParticleRenderer(const T2dParticleRenderer&) = delete;
    T2dParticleRenderer& operator=(const T2dParticleRenderer&) = delete;

    void Draw(const TVec3& offset, float opacity, const TParticleList& live, int capacity) override;
    void SetTexture(const std::shared_ptr<TTexture>& texture) override;
    // "blendmode": the first value truncated; other names are ignored.
    void SetOption(const TString& name, const float* values) override;
    const float* GetDefaultParticle() const override { return mDefault; }
    int GetDefaultParticleSize() const override { return kDefaultSize; }
    TString GetInitScript() const override;

    int GetBlendMode() const { return mBlendMode; }
    TVec2 GetQuadSize() const { return mQuadSize; }
    bool IsUnindexed() const { return mUnindexed; }
    const std::shared_ptr<TTexture>& GetTexture() const { return mTexture; }

    // Writes the vertices of the live particles into the shared buffer (grown
    // to twice their number when it is smaller) and returns how many it
    // wrote; Draw sends them. The capacity is the pool's.
    int WriteVertices(const TVec3& offset, float opacity, const TParticleList& live, int capacity);

    // The shared buffers, for inspection.
    static const TVertex* GetVertices();
    static int GetVertexCapacity();
    static const uint16_t* GetIndices();
    // What the last Draw of this renderer sent: vertices and indices (0 when
    // unindexed) over all its draw calls.
    int GetLastVertexCount() const { return mLastVertices; }
    int GetLastIndexCount() const { return mLastIndices; }

private:
    void EnsureBuffers(int particles);

    int mBlendMode = 0;
    TVec2 mQuadSize{1, 1};
    float mDefault[kDefaultSize];
    std::shared_ptr<TTexture> mTexture;
    bool mUnindexed = false;
    int mLastVertices = 0;
    int mLastIndices = 0;
};
