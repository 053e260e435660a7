// The draw queue: recording, the flush in bands, and the threads that share it.
#include "compat/video/rasterqueue.h"

#include "compat/system/threadstart.h"
#include "compat/video/rasterspan.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace compat::raster
{
namespace detail
{
std::atomic<bool> gDrawsWaiting{false};
} // namespace detail

namespace
{
// Below this many pixels of bounding boxes a flush stays on the caller's
// thread: waking the others would cost more than it saves.
constexpr int64_t kThreadedArea = 96 * 1024;
// A queue this long is flushed before it takes more, so that a scene that
// never ends does not grow it without bound.
constexpr size_t kMaxVertices = 1 << 16;
// Bands per thread: more than one evens out screens whose work lies in a few
// rows, while each primitive is set up about once per band it reaches.
constexpr int kBandsPerThread = 4;
constexpr int kMinBandRows = 16;
// Two threads halve a frame's time for about a tenth more work in all; more
// shorten it further but cost more in all than they save a player.
constexpr unsigned kAutoThreads = 2;
constexpr int kMaxThreads = 8;

std::atomic<int> gThreads{0};

// A lock taken for every primitive recorded, almost never contended: it
// only meets a flush asked for by another thread touching a surface.
class RecordLock
{
public:
    void lock()
    {
        while (mHeld.exchange(true, std::memory_order_acquire))
            while (mHeld.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    void unlock() { mHeld.store(false, std::memory_order_release); }

private:
    std::atomic<bool> mHeld{false};
};

// The one queue whose draws wait, and the lock over every queue's records:
// draws are recorded on the device's thread, but a surface may be touched
// from another.
RecordLock gQueueLock;
DrawQueue* gWaiting = nullptr;

// Helper threads that run the bands of a flush beside the caller's thread.
// Made on the first flush that wants them; they sleep between flushes.
class BandWorkers
{
public:
    BandWorkers() { mThreads.reserve(kMaxThreads); }

    // Runs job(k) for k = 0 .. count - 1 on up to `helpers` helper threads and
    // the caller; returns when every one has run. Where the system refuses a
    // thread the bands are shared by the helpers there are, or left to the
    // caller alone: the picture is the same, only slower. Once refused, no
    // more are asked for, so that a process limit does not cost every frame
    // a failing start.
    template <class Job>
    void Run(int helpers, int count, const Job& job)
    {
        while (!mRefused && int(mThreads.size()) < helpers)
        {
            const int index = int(mThreads.size());
            // A helper made after earlier rounds waits for the next one, not
            // for a round that has already ended.
            const uint64_t round = mRound;
            std::thread thread;
            if (!StartThread(thread, "the rasteriser's band workers",
                             "drawing goes on with the threads there are",
                             [this, index, round] { Loop(index, round); }))
                mRefused = true;
            else
                mThreads.push_back(std::move(thread));
        }
        helpers = std::min(helpers, int(mThreads.size()));
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mJob = [](const void* ctx, int k) { (*static_cast<const Job*>(ctx))(k); };
            mContext = &job;
            mCount = count;
            mNext.store(0, std::memory_order_relaxed);
            mHelpers = helpers;
            mBusy = int(mThreads.size());
            ++mRound;
        }
        mStart.notify_all();
        Work();
        std::unique_lock<std::mutex> lock(mMutex);
        mDone.wait(lock, [this] { return mBusy == 0; });
    }

private:
    void Work()
    {
        for (int k; (k = mNext.fetch_add(1, std::memory_order_relaxed)) < mCount;)
            mJob(mContext, k);
    }
    void Loop(int index, uint64_t seen)
    {
        for (;;)
        {
            bool wanted;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mStart.wait(lock, [&] { return mRound != seen; });
                seen = mRound;
                wanted = index < mHelpers;
            }
            if (wanted)
                Work();
            std::lock_guard<std::mutex> lock(mMutex);
            if (--mBusy == 0)
                mDone.notify_one();
        }
    }

    std::vector<std::thread> mThreads;
    std::mutex mMutex;
    std::condition_variable mStart, mDone;
    void (*mJob)(const void*, int) = nullptr;
    const void* mContext = nullptr;
    int mCount = 0;
    int mHelpers = 0; // helpers that take part in this round
    std::atomic<int> mNext{0};
    int mBusy = 0;
    uint64_t mRound = 0;
    bool mRefused = false;
};

int AutoThreads()
{
    static const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, kAutoThreads));
    return threads;
}

// The helpers live as long as the process: a flush may come from a surface
// released while static objects go away. A forked copy of the process has
// none of its parent's threads, so it starts helpers of its own (the parent's
// record is left as it is: its threads are not there to end). Called under
// the queue lock.
BandWorkers& Workers()
{
    static BandWorkers* workers = nullptr;
    static pid_t owner = 0;
    const pid_t self = getpid();
    if (!workers || owner != self)
    {
        workers = new BandWorkers;
        owner = self;
    }
    return *workers;
}

// Whether the texture reads the target's own memory: such a draw must see the
// pixels of the draws before it, so it cannot wait in the queue.
bool ReadsTarget(const State& st, const Target& tg)
{
    if (!st.texture || !tg.bits)
        return false;
    const uint8_t* lo = tg.bits;
    const uint8_t* hi = tg.bits + size_t(tg.pitch) * size_t(tg.height);
    for (const TextureLevel& lv : st.texture->levels)
    {
        auto* p = reinterpret_cast<const uint8_t*>(lv.argb);
        if (p >= lo && p < hi)
            return true;
    }
    return false;
}
} // namespace

void detail::FlushWaitingDraws()
{
    std::lock_guard<RecordLock> lock(gQueueLock);
    if (gWaiting)
        gWaiting->FlushLocked();
}

void DrawQueue::SetThreads(int threads)
{
    FlushPendingDraws();
    gThreads.store(std::clamp(threads, 0, kMaxThreads));
}

int DrawQueue::Threads()
{
    int n = gThreads.load();
    return n > 0 ? n : AutoThreads();
}

DrawQueue::~DrawQueue()
{
    Flush();
}

void DrawQueue::Begin(const State& state, const Target& target)
{
    std::lock_guard<RecordLock> lock(gQueueLock);
    mDeferred = Threads() > 1 && !detail::gRecording.load(std::memory_order_relaxed) &&
                !ReadsTarget(state, target);
    if (!mDeferred)
    {
        if (gWaiting)
            gWaiting->FlushLocked();
        mDirect.Begin(state, target);
        return;
    }
    Draw d;
    d.state = state;
    d.target = target;
    if (state.texture)
    {
        if (mTextureCount == mTextures.size())
            mTextures.emplace_back();
        Texture& t = mTextures[mTextureCount];
        t.levels.assign(state.texture->levels.begin(), state.texture->levels.end());
        t.alphaOr = state.texture->alphaOr;
        d.texture = int(mTextureCount++);
    }
    d.state.texture = nullptr;
    mDraws.push_back(d);
}

void DrawQueue::Record(Kind kind, const Vertex* v, int count)
{
    if (mDraws.empty() || count <= 0)
        return;
    if (gWaiting != this)
    {
        // One queue waits at a time, so that the order of draws into shared
        // surfaces stays the order they were made in.
        if (gWaiting)
            gWaiting->FlushLocked();
        gWaiting = this;
        detail::gDrawsWaiting.store(true, std::memory_order_release);
    }
    else if (mVertices.size() + size_t(count) > kMaxVertices)
    {
        FlushLocked();
        gWaiting = this;
        detail::gDrawsWaiting.store(true, std::memory_order_release);
    }
    const Target& tg = mDraws.back().target;
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (int i = 1; i < count; ++i)
    {
        x0 = std::min(x0, v[i].x);
        x1 = std::max(x1, v[i].x);
        y0 = std::min(y0, v[i].y);
        y1 = std::max(y1, v[i].y);
    }
    Command c;
    c.kind = kind;
    c.draw = uint32_t(mDraws.size() - 1);
    c.first = uint32_t(mVertices.size());
    c.count = uint32_t(count);
    // Rows it may touch, with a pixel to spare for the fill and line rules;
    // anything not finite is left to the rasteriser, over every row.
    if (std::isfinite(y0) && std::isfinite(y1) && std::isfinite(x0) && std::isfinite(x1))
    {
        c.top = int(std::clamp(std::floor(y0) - 1.0f, -1.0f, float(tg.height)));
        c.bottom = int(std::clamp(std::ceil(y1) + 1.0f, -1.0f, float(tg.height)));
        float w = std::clamp(x1, 0.0f, float(tg.width)) - std::clamp(x0, 0.0f, float(tg.width));
        mArea += int64_t(w + 2) * (c.bottom - c.top + 1);
    }
    else
    {
        c.top = 0;
        c.bottom = tg.height;
        mArea += int64_t(tg.width) * tg.height;
    }
    mCommands.push_back(c);
    mVertices.insert(mVertices.end(), v, v + count);
}

void DrawQueue::Triangle(const Vertex& a, const Vertex& b, const Vertex& c)
{
    const Vertex* v[3] = {&a, &b, &c};
    Polygon(v, 3);
}

void DrawQueue::Polygon(const Vertex* const* corners, int n)
{
    if (!mDeferred)
    {
        mDirect.Polygon(corners, n);
        return;
    }
    if (n < 3 || n > Rasterizer::kMaxPolygon)
        return;
    Vertex v[Rasterizer::kMaxPolygon];
    for (int i = 0; i < n; ++i)
        v[i] = *corners[i];
    std::lock_guard<RecordLock> lock(gQueueLock);
    Record(Kind::Polygon, v, n);
}

void DrawQueue::Line(const Vertex& a, const Vertex& b)
{
    if (!mDeferred)
    {
        mDirect.Line(a, b);
        return;
    }
    const Vertex v[2] = {a, b};
    std::lock_guard<RecordLock> lock(gQueueLock);
    Record(Kind::Line, v, 2);
}

void DrawQueue::LineList(const Vertex* v, int count)
{
    if (!mDeferred)
    {
        mDirect.LineList(v, count);
        return;
    }
    std::lock_guard<RecordLock> lock(gQueueLock);
    Record(Kind::LineList, v, count);
}

void DrawQueue::Point(const Vertex& a)
{
    if (!mDeferred)
    {
        mDirect.Point(a);
        return;
    }
    std::lock_guard<RecordLock> lock(gQueueLock);
    Record(Kind::Point, &a, 1);
}

void DrawQueue::Flush()
{
    std::lock_guard<RecordLock> lock(gQueueLock);
    FlushLocked();
}

void DrawQueue::Replay(Rasterizer& r, int top, int bottom) const
{
    uint32_t current = UINT32_MAX;
    const Vertex* base = mVertices.data();
    for (const Command& c : mCommands)
    {
        if (c.bottom < top || c.top > bottom)
            continue;
        if (c.draw != current)
        {
            const Draw& d = mDraws[c.draw];
            State st = d.state;
            if (d.texture >= 0)
                st.texture = &mTextures[size_t(d.texture)];
            st.scissor.top = std::max<LONG>(st.scissor.top, top);
            st.scissor.bottom = std::min<LONG>(st.scissor.bottom, bottom + 1);
            r.Begin(st, d.target);
            current = c.draw;
        }
        const Vertex* v = base + c.first;
        switch (c.kind)
        {
        case Kind::Polygon:
        {
            const Vertex* corners[Rasterizer::kMaxPolygon];
            for (uint32_t i = 0; i < c.count; ++i)
                corners[i] = v + i;
            r.Polygon(corners, int(c.count));
            break;
        }
        case Kind::Line:
            r.Line(v[0], v[1]);
            break;
        case Kind::LineList:
            if (c.top >= top && c.bottom <= bottom)
            {
                r.LineList(v, int(c.count));
                break;
            }
            {
                // Text is drawn as long lists of short spans over many rows:
                // each band takes only the lines that reach it.
                thread_local std::vector<Vertex> mine;
                mine.clear();
                for (uint32_t i = 0; i + 1 < c.count; i += 2)
                {
                    const float lo = std::min(v[i].y, v[i + 1].y), hi = std::max(v[i].y, v[i + 1].y);
                    if (!(hi >= float(top) - 1.0f && lo <= float(bottom) + 1.0f))
                        continue;
                    mine.push_back(v[i]);
                    mine.push_back(v[i + 1]);
                }
                if (!mine.empty())
                    r.LineList(mine.data(), int(mine.size()));
            }
            break;
        case Kind::Point:
            r.Point(v[0]);
            break;
        }
    }
}

void DrawQueue::FlushLocked()
{
    if (gWaiting == this)
    {
        gWaiting = nullptr;
        detail::gDrawsWaiting.store(false, std::memory_order_release);
    }
    if (!mCommands.empty())
    {
        int rows = 0;
        for (const Draw& d : mDraws)
            rows = std::max(rows, d.target.height);
        const int threads = Threads();
        if (threads <= 1 || mArea < kThreadedArea || rows < 2 * kMinBandRows)
        {
            Rasterizer r;
            Replay(r, 0, rows - 1);
        }
        else
        {
            const int bands = std::min(threads * kBandsPerThread, rows / kMinBandRows);
            auto band = [&](int k)
            {
                Rasterizer r;
                Replay(r, rows * k / bands, rows * (k + 1) / bands - 1);
            };
            Workers().Run(threads - 1, bands, band);
        }
    }
    mCommands.clear();
    mVertices.clear();
    mArea = 0;
    // A flush in the middle of a draw keeps its state for the primitives to come.
    if (mDeferred && !mDraws.empty())
    {
        Draw last = mDraws.back();
        mDraws.assign(1, last);
        if (last.texture > 0)
        {
            std::swap(mTextures[0], mTextures[size_t(last.texture)]);
            mDraws[0].texture = 0;
        }
        mTextureCount = last.texture >= 0 ? 1 : 0;
    }
    else
    {
        mDraws.clear();
        mTextureCount = 0;
    }
}
} // namespace compat::raster
