// Recording of the primitives the software rasteriser is given, for benchmarks
// that have another renderer draw the same pictures. Off unless asked for; the
// rasteriser then pays one test of a flag per primitive.
#include "compat/testhooks.h"
#include "compat/video/rasterspan.h"

#include <map>
#include <mutex>
#include <tuple>

namespace compat::raster::detail
{
std::atomic<bool> gRecording{false};

namespace
{
std::mutex gRecordMutex;
std::vector<test::RecordedDraw> gRecorded;
// The pixels of each texture seen since recording started, copied once; known
// by the pixels' address, size and alpha (the device hands every draw's
// texture over in one reused description).
using TextureKey = std::tuple<const uint32_t*, int, int, uint32_t>;
std::map<TextureKey, std::shared_ptr<const test::RecordedTexture>> gRecordedTextures;

test::RecordedBlend BlendOf(const State& s)
{
    using test::RecordedBlend;
    if (!s.blend || (s.srcBlend == D3DBLEND_ONE && s.destBlend == D3DBLEND_ZERO))
        return RecordedBlend::None;
    if (s.srcBlend == D3DBLEND_SRCALPHA && s.destBlend == D3DBLEND_INVSRCALPHA)
        return RecordedBlend::Alpha;
    if (s.srcBlend == D3DBLEND_SRCALPHA && s.destBlend == D3DBLEND_ONE)
        return RecordedBlend::Add;
    if (s.srcBlend == D3DBLEND_ZERO && s.destBlend == D3DBLEND_INVSRCCOLOR)
        return RecordedBlend::Subtract;
    if (s.srcBlend == D3DBLEND_ZERO && s.destBlend == D3DBLEND_SRCCOLOR)
        return RecordedBlend::Multiply;
    return RecordedBlend::Other;
}

std::shared_ptr<const test::RecordedTexture> TextureOf(const Texture* texture)
{
    if (!texture || texture->levels.empty())
        return nullptr;
    const TextureLevel& level = texture->levels[0];
    const TextureKey key{level.argb, level.width, level.height, texture->alphaOr};
    auto found = gRecordedTextures.find(key);
    if (found != gRecordedTextures.end())
        return found->second;
    auto copy = std::make_shared<test::RecordedTexture>();
    copy->width = level.width;
    copy->height = level.height;
    copy->argb.resize(size_t(level.width) * size_t(level.height));
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x)
            copy->argb[size_t(y) * level.width + x] =
                level.argb[size_t(y) * level.pitch + x] | texture->alphaOr;
    gRecordedTextures[key] = copy;
    return copy;
}
} // namespace

void RecordPrimitive(const State& state, const Target& target, int kind, const Vertex* const* v, int n)
{
    test::RecordedDraw draw;
    draw.kind = test::RecordedDraw::Kind(kind);
    for (int i = 0; i < n; ++i)
        draw.vertices.push_back({v[i]->x, v[i]->y, v[i]->diffuse, v[i]->u, v[i]->v});
    draw.linear = state.magFilter != D3DTFG_POINT || state.minFilter != D3DTFN_POINT;
    draw.blend = BlendOf(state);
    draw.scissor = state.scissor;
    draw.target = target.bits;
    draw.targetWidth = target.width;
    draw.targetHeight = target.height;
    std::lock_guard<std::mutex> lock(gRecordMutex);
    draw.texture = TextureOf(state.texture);
    gRecorded.push_back(std::move(draw));
}
} // namespace compat::raster::detail

namespace compat::test
{
void RecordDraws(bool on)
{
    // Draws made before belong to the time before: drawn now, not recorded.
    raster::FlushPendingDraws();
    std::lock_guard<std::mutex> lock(raster::detail::gRecordMutex);
    raster::detail::gRecorded.clear();
    raster::detail::gRecordedTextures.clear();
    raster::detail::gRecording = on;
}

std::vector<RecordedDraw> TakeRecordedDraws()
{
    std::lock_guard<std::mutex> lock(raster::detail::gRecordMutex);
    std::vector<RecordedDraw> taken;
    taken.swap(raster::detail::gRecorded);
    return taken;
}
} // namespace compat::test
