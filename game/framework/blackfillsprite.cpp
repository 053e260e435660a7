/*
 * Draws a sprite as a plain black quad. Draw takes the screen rectangle from the base class, which
 * sizes it by the texture, then hands four vertices to the renderer with no texture bound.
 */
#include "game/framework/blackfillsprite.h"

#include "render/trenderer.h"

namespace
{
const char kBlackFillClass = 0;
}

const TClassId TBlackFillSprite::ClassId = &kBlackFillClass;

void TBlackFillSprite::Draw(const TDrawSpec& parent, int depth)
{
    if (!mVisible)
        return;
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer)
        return;
    TRect bounds;
    // Calls the base version explicitly, so an overriding GetBounds in a subclass has no say in
    // the area covered.
    TSprite::GetBounds(bounds, parent, 0);
    // Without a texture the bounds are the empty rectangle: nothing to cover.
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom)
        return;
    const float left = static_cast<float>(bounds.left);
    const float top = static_cast<float>(bounds.top);
    const float right = static_cast<float>(bounds.right);
    const float bottom = static_cast<float>(bounds.bottom);
    // The corners run round the edge because a triangle fan joins 0-1-2 and 0-2-3.
    TVec2 corners[4] = {TVec2(left, top), TVec2(right, top), TVec2(right, bottom), TVec2(left, bottom)};
    const TVec2 uv[2] = {TVec2(0.0f, 0.0f), TVec2(1.0f, 1.0f)};
    TVertex vertices[4];
    BuildQuadVertices(TVec2(0.0f, 0.0f), vertices, corners, uv, TMat3(), 1.0f, 0.0f, 0.0f, 0.0f);
    renderer->SetTexture(nullptr);
    TVertexSet set;
    set.SetLVertices(vertices, 4);
    renderer->DrawVertices(TRenderer::kTriangleFan, set);
    (void)depth;
}
