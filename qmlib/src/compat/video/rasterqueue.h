// The device's draws wait in a queue and are rasterised together when anything
// needs their pixels: at the end of a scene, or before a surface is read,
// written, locked, flipped, presented or destroyed by any other call. A queue
// large enough to pay for it is rasterised in horizontal bands on several
// threads at once. Every pixel belongs to one band, and a band takes the draws
// in their order, so the pixels are the ones drawing at once gives: the
// rasteriser works out every row and every pixel from the primitive itself,
// never from where its scissor starts.
#pragma once

#include "compat/video/raster.h"

#include <cstdint>
#include <vector>

namespace compat::raster
{
class DrawQueue
{
public:
    DrawQueue() = default;
    ~DrawQueue();
    DrawQueue(const DrawQueue&) = delete;
    DrawQueue& operator=(const DrawQueue&) = delete;

    // The same calls as the rasteriser's. A draw whose texture is its own
    // target, or one made while draws are recorded for the test hooks, is
    // drawn at once (after what waits).
    void Begin(const State& state, const Target& target);
    void Triangle(const Vertex& a, const Vertex& b, const Vertex& c);
    void Polygon(const Vertex* const* corners, int n);
    void Line(const Vertex& a, const Vertex& b);
    void LineList(const Vertex* v, int count);
    void Point(const Vertex& a);

    // Rasterises what waits in this queue; the pixels are in place on return.
    void Flush();

    // Threads that share a flush (at most 8): 0 (the default) one per core up to two,
    // 1 draws every primitive at once on the caller's thread.
    static void SetThreads(int threads);
    static int Threads();

private:
    friend void detail::FlushWaitingDraws();

    struct Draw
    {
        State state;
        Target target;
        int texture = -1; // index into mTextures, or -1
    };
    enum class Kind : uint8_t
    {
        Polygon,
        Line,
        LineList,
        Point
    };
    struct Command
    {
        Kind kind;
        uint32_t draw;
        uint32_t first, count; // vertices in mVertices
        int top, bottom;       // rows it may touch, both included
    };

    void Record(Kind kind, const Vertex* v, int count);
    void FlushLocked();
    void Replay(Rasterizer& r, int top, int bottom) const;

    Rasterizer mDirect;
    bool mDeferred = false; // the current draw waits in the queue
    std::vector<Draw> mDraws;
    std::vector<Texture> mTextures; // kept between flushes for their storage
    size_t mTextureCount = 0;
    std::vector<Command> mCommands;
    std::vector<Vertex> mVertices;
    int64_t mArea = 0; // bounding boxes' pixels, to judge whether threads pay
};

} // namespace compat::raster
