/*
 * Turns glyph outlines into horizontal spans and draws them as lines through the renderer or as
 * pixels in a locked texture. DrawGlyph looks the glyph up by a key of address, transform and
 * sub-pixel phase; a hit replays its stored spans, while a miss rasterises it and records the
 * spans for the cache. EmitSpan is where origin and colour are applied, so stored spans hold
 * neither. Spans collect in one batch, which Flush empties into the current target. BeginTarget
 * must set pen and phase before anything is drawn, and EndTarget flushes before it unlocks the
 * texture.
 */
#include "render/qmminivecdraw.h"

#include "base/tvalues.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "render/ttexture.h"
#include "ui/twindowmanager.h"

namespace
{
constexpr int kInitialEdges = 512;
constexpr int kInitialBuckets = 4096;
constexpr int kFullBatch = 256;

// Which coverage table a colour slot paints through.
int TableOf(int slot)
{
    // Slots other than 1, 254 and 255 share table 2, so the last of them to be set decides that
    // table's colours.
    switch (slot)
    {
    case 255:
        return 0;
    case 254:
        return 1;
    case 1:
        return 3;
    default:
        return 2;
    }
}

// A float position as an int, far values held to a range every caller clips.
int ToInt(float v)
{
    constexpr float kLimit = 1 << 24;
    // Written as a negated test so that NaN, which fails every comparison, also leaves here
    // instead of reaching the cast, where it would be undefined.
    if (!(v > -kLimit))
        return -(1 << 24);
    if (v > kLimit)
        return 1 << 24;
    return static_cast<int>(v);
}

int RoundToInt(float v)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return ToInt(v >= 0.0f ? std::floor(v + 0.5f) : std::ceil(v - 0.5f));
}

// Keys compare their floats exactly, where 0 equals -0: both hash alike.
uint64_t FloatBits(float v)
{
    return v == 0.0f ? 0 : std::bit_cast<uint32_t>(v);
}
} // namespace

bool TQmMiniVecDraw::GlyphKey::operator==(const GlyphKey& o) const
{
    // The program is compared by address, not by content. A NaN field would make a key unequal
    // even to itself, which is why DrawGlyph turns such values away first.
    return program == o.program && phaseX == o.phaseX && phaseY == o.phaseY && scaleX == o.scaleX &&
           scaleY == o.scaleY && stroke0 == o.stroke0 && stroke1 == o.stroke1 && italic == o.italic &&
           cos == o.cos && sin == o.sin;
}

TQmMiniVecDraw::TQmMiniVecDraw()
{
    mEdges.resize(kInitialEdges);
    mBuckets.assign(kInitialBuckets, -1);
    // Sub-scanline 0 sits in the middle of the buckets, leaving room for negative ones.
    mBucketOrigin = kInitialBuckets / 2;
    TVertex blank = {};
    // Depth, rhw and specular are set once for the whole batch; EmitSpan later writes just
    // position and diffuse colour.
    blank.z = 0.1f;
    blank.rhw = 0.5f;
    blank.specular = 0;
    mVertices.assign(kFullBatch, blank);
    mSummaries.resize(kFullBatch / 2);
    mCacheHeads.assign(kCacheBuckets, -1);
    for (int t = 0; t < 4; ++t)
    {
        // An empty range: the low end lies above the high end.
        mRowLow[t] = kCells + 2;
        mRowHigh[t] = -1;
    }
}

TQmMiniVecDraw::~TQmMiniVecDraw()
{
    // Spans still pending have nowhere to go once the drawer is gone; a locked
    // texture is handed back.
    mVertexCount = 0;
    EndTarget();
}

void TQmMiniVecDraw::SetColor(int slot, TColor colour, float factor)
{
    if (slot < 0 || slot > 255)
        return;
    const float scaled = colour.GetAlpha() * factor;
    // Zero, negative and NaN products all become alpha 0, and large ones stop at 255, so the shift
    // into the top byte cannot overflow.
    const uint32_t a = scaled > 0.0f ? uint32_t(std::min(scaled, 255.0f)) : 0;
    const uint32_t rgb = colour.argb & 0x00FFFFFF;
    const uint32_t steps[4] = {17, 40, 73, 128};
    for (int k = 0; k < 4; ++k)
        mRamps[slot][k] = rgb | (steps[k] * a / 256) << 24;
    uint32_t* table = mTables[TableOf(slot)];
    // Level k stands for k + 1 sixteenths of the alpha, up to level 15; higher levels are all
    // treated as full. With alpha 128, level 7 gives 16 * 8 * 128 / 256 = 64.
    for (uint32_t k = 0; k < 32; ++k)
        table[k] = rgb | (k < 16 ? 16 * (k + 1) * a / 256 : 255 * a / 256) << 24;
}

void TQmMiniVecDraw::BeginTarget(float x, float y, const std::shared_ptr<TTexture>& target)
{
    if (target != mTarget)
        EndTarget();
    if (!std::isfinite(x))
        x = 0.0f;
    if (!std::isfinite(y))
        y = 0.0f;
    mPenX = ToInt(x);
    mPenY = ToInt(y);
    // The phase is the quarter-pixel remainder and has the sign of the position: 10.75 gives pen
    // 10 and phase 3, -1.25 gives pen -1 and phase -1. The drawing calls turn a negative phase
    // into a whole-pixel step back.
    mPhaseX = ToInt(x * 4.0f) % 4;
    mPhaseY = ToInt(y * 4.0f) % 4;
    if (!target)
    {
        if (TRenderer* renderer = TRenderer::Peek())
            renderer->SetTexture(nullptr);
        return;
    }
    // Still set only when the same texture is passed again: its lock is kept and just the pen has
    // moved.
    if (mTarget)
        return;
    mTarget = target;
    // After a failed lock mTarget stays set with mPixels null: spans are batched as usual,
    // FlushToTexture drops them and EndTarget skips the unlock.
    if (!target->Lock(mPixels, mPitch))
    {
        mPixels = nullptr;
        return;
    }
    mWidth = target->GetWidth();
    mHeight = target->GetHeight();
}

void TQmMiniVecDraw::DrawGlyph(const uint8_t* program, int dx, int dy)
{
    if (!program)
        return;
    // A transform that is not a number draws nothing, and its key would never
    // be found again.
    for (float v : {mScaleX, mScaleY, mCos, mSin, mStroke[0], mStroke[1]})
    {
        if (!std::isfinite(v))
            return;
    }
    // Pen offsets from far outside the target stay at the ends of the int range.
    const int px = ClampToInt(int64_t(dx) + mPhaseX);
    const int py = ClampToInt(int64_t(dy) + mPhaseY);
    // The shift rounds down and the mask keeps the matching remainder from 0 to 3, also below
    // zero: -5 quarters become -2 pixels and phase 3, as -8 + 3 = -5.
    mOriginX = mPenX + (px >> 2);
    mOriginY = mPenY + (py >> 2);
    // Colours and whole-pixel position stay out of the key, so one entry serves a glyph in any
    // colour and place.
    const GlyphKey key = {program,    uint8_t(px & 3), uint8_t(py & 3), mScaleX, mScaleY,
                          mStroke[0], mStroke[1],      mItalic,         mCos,    mSin};
    // Every field of the key goes into its hash: a glyph drawn at thousands
    // of scales spreads over the buckets instead of chaining in one.
    uint64_t h = reinterpret_cast<uintptr_t>(program);
    const auto mix = [&h](uint64_t v)
    {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        // Multiplying carries differences towards the high bits; this folds them back down so that
        // they reach the bucket number.
        h ^= h >> 29;
    };
    mix(key.phaseX | key.phaseY << 8 | uint64_t(key.italic) << 16);
    for (float v : {key.scaleX, key.scaleY, key.stroke0, key.stroke1, key.cos, key.sin})
        mix(FloatBits(v));
    const uint32_t hash = uint32_t(h ^ h >> 32);
    const int32_t found = FindGlyph(key, hash);
    if (found >= 0)
    {
        UseEntry(found);
        Replay(mEntries[found]);
        return;
    }
    mRecord.clear();
    mRecording = true;
    Rasterise(program, px & 3, py & 3);
    mRecording = false;
    // A glyph without spans is stored too, which spares running its program at every draw.
    StoreGlyph(key, hash);
}

void TQmMiniVecDraw::DrawPath(const float* xy, int points, int dx, int dy)
{
    if (!xy || points < 2)
        return;
    // The path becomes a small outline program: text colour, a move, lines
    // back to the start, the end.
    mPathProgram.assign({2, 1});
    const auto put = [this](uint8_t op, float x, float y)
    {
        mPathProgram.push_back(op);
        for (float v : {x, y})
        {
            // Coordinates are stored in 1/128 units as signed 16-bit values, low byte first: 1.5
            // becomes 192, bytes 192 and 0. The clamp limits a path to about 256 units either side
            // of zero.
            const int n = std::clamp(RoundToInt(v * 128.0f), -32768, 32767);
            mPathProgram.push_back(uint8_t(n & 0xFF));
            mPathProgram.push_back(uint8_t((n >> 8) & 0xFF));
        }
    };
    put(4, xy[0], xy[1]);
    for (int i = 1; i < points; ++i)
        put(5, xy[2 * i], xy[2 * i + 1]);
    put(5, xy[0], xy[1]);
    mPathProgram.push_back(8);

    const int px = dx + mPhaseX, py = dy + mPhaseY;
    mOriginX = mPenX + (px >> 2);
    mOriginY = mPenY + (py >> 2);
    // Recording is off here, so nothing is cached; the program buffer is reused by the next path,
    // and its address could not identify a shape.
    Rasterise(mPathProgram.data(), px & 3, py & 3);
}

int32_t TQmMiniVecDraw::FindGlyph(const GlyphKey& key, uint32_t hash) const
{
    for (int32_t i = mCacheHeads[hash % kCacheBuckets]; i >= 0; i = mEntries[i].next)
    {
        ++mCacheProbes;
        // The cheap hash test comes first, so full keys are compared only when the hashes agree.
        if (mEntries[i].hash == hash && mEntries[i].key == key)
            return i;
    }
    return -1;
}

void TQmMiniVecDraw::StoreGlyph(const GlyphKey& key, uint32_t hash)
{
    int32_t index = mFreeEntry;
    if (index >= 0)
    {
        mFreeEntry = mEntries[index].next;
    }
    else
    {
        index = int32_t(mEntries.size());
        mEntries.emplace_back();
    }
    // Taken after emplace_back, which may move the entries and would leave an earlier reference
    // dangling.
    CacheEntry& entry = mEntries[index];
    entry.key = key;
    entry.hash = hash;
    entry.spanCount = uint32_t(mRecord.size());
    entry.spans = std::make_unique_for_overwrite<SpanRecord[]>(mRecord.size());
    std::copy(mRecord.begin(), mRecord.end(), entry.spans.get());
    const size_t bucket = hash % kCacheBuckets;
    entry.next = mCacheHeads[bucket];
    mCacheHeads[bucket] = index;
    // UseEntry unlinks before it links, so a reused slot must not carry old neighbours into the
    // list.
    entry.newer = entry.older = -1;
    UseEntry(index);
    ++mCachedCount;
    // DropEntry subtracts the same sum; the two must stay equal or the budget drifts.
    mCacheBytes += sizeof(CacheEntry) + mRecord.size() * sizeof(SpanRecord);
    KeepWithinBudget();
}

void TQmMiniVecDraw::UnlinkUse(int32_t index)
{
    // Neighbours are joined to each other, and an end of the list moves only if this entry was
    // that end. An entry not yet listed passes through without effect.
    CacheEntry& entry = mEntries[index];
    if (entry.newer >= 0)
        mEntries[entry.newer].older = entry.older;
    else if (mNewest == index)
        mNewest = entry.older;
    if (entry.older >= 0)
        mEntries[entry.older].newer = entry.newer;
    else if (mOldest == index)
        mOldest = entry.newer;
    entry.newer = entry.older = -1;
}

void TQmMiniVecDraw::UseEntry(int32_t index)
{
    if (mNewest == index)
        return;
    UnlinkUse(index);
    CacheEntry& entry = mEntries[index];
    // Puts the entry in front. With the order 3, 1, 2 from newest to oldest, using 2 gives 2, 3, 1
    // and makes 1 the oldest.
    entry.older = mNewest;
    if (mNewest >= 0)
        mEntries[mNewest].newer = index;
    mNewest = index;
    if (mOldest < 0)
        mOldest = index;
}

void TQmMiniVecDraw::DropEntry(int32_t index)
{
    CacheEntry& entry = mEntries[index];
    // Walking the links themselves lets the head and the middle of a chain be unhooked alike. The
    // loop has no end test: the entry must be in its bucket.
    int32_t* link = &mCacheHeads[entry.hash % kCacheBuckets];
    while (*link != index)
        link = &mEntries[*link].next;
    *link = entry.next;
    UnlinkUse(index);
    mCacheBytes -= sizeof(CacheEntry) + entry.spanCount * sizeof(SpanRecord);
    --mCachedCount;
    entry.spans.reset();
    entry.spanCount = 0;
    // The slot goes on the free list and is not erased, because chains and use order refer to
    // entries by index.
    entry.next = mFreeEntry;
    mFreeEntry = index;
}

void TQmMiniVecDraw::KeepWithinBudget()
{
    // A glyph larger than the whole budget goes too: it is drawn, not kept.
    while (mCacheBytes > mCacheBudget && mOldest >= 0)
        DropEntry(mOldest);
}

void TQmMiniVecDraw::SetCacheBudget(size_t bytes)
{
    // A budget of 0 empties the cache, and later glyphs are dropped as soon as they are stored.
    mCacheBudget = bytes;
    KeepWithinBudget();
}

void TQmMiniVecDraw::ClearCache()
{
    mCacheHeads.assign(kCacheBuckets, -1);
    mEntries.clear();
    // The free list must be reset too, since its slots went with the entries.
    mFreeEntry = mNewest = mOldest = -1;
    mCachedCount = 0;
    mCacheBytes = 0;
}

void TQmMiniVecDraw::Replay(const CacheEntry& entry)
{
    for (uint32_t i = 0; i < entry.spanCount; ++i)
    {
        const SpanRecord& span = entry.spans[i];
        EmitSpan(span.x0, span.x1, span.y, span.level, span.table);
    }
}

void TQmMiniVecDraw::EmitSpan(int x0, int x1, int y, int level, int table)
{
    level = std::min(level, 31);
    // Recorded relative to the glyph's origin, before the pen position is added, so Replay can
    // place the spans elsewhere.
    if (mRecording)
        mRecord.push_back({int16_t(x0), int16_t(x1), int16_t(y), uint8_t(level), uint8_t(table)});
    // A span needs two vertices; a full batch of 256 holds 128 spans.
    if (mVertexCount + 2 > mBatchSize)
        Flush();
    const uint32_t colour = mTables[table][level];
    const float row = float(y + mOriginY) + mYOffset;
    TVertex* v = &mVertices[mVertexCount];
    v[0].x = mStartOffset + float(x0 + mOriginX);
    v[0].y = row;
    v[0].diffuse = colour;
    v[1].x = mEndOffset + float(x1 + mOriginX);
    v[1].y = row;
    v[1].diffuse = colour;
    mSummaries[size_t(mVertexCount / 2)] = {v[0].x, v[1].x, row, colour};
    mVertexCount += 2;
}

void TQmMiniVecDraw::Flush()
{
    if (mVertexCount == 0)
        return;
    if (mTarget)
    {
        FlushToTexture();
    }
    else if (TRenderer* renderer = TRenderer::Peek())
    {
        TVertexSet set;
        set.SetTLVertices(mVertices.data(), mVertexCount);
        renderer->DrawVertices(TRenderer::kLineList, set, mSummaries.data(),
                               sizeof(SpanSummary) * size_t(mVertexCount / 2));
    }
    mVertexCount = 0;
}

void TQmMiniVecDraw::EndTarget()
{
    // Must come first: pending spans are written through mPixels, which is valid only until the
    // unlock.
    Flush();
    if (!mTarget)
        return;
    if (mPixels)
    {
        mTarget->Unlock();
        if (TWindowManager* manager = TWindowManager::Get())
            manager->SetDirty();
    }
    mTarget.reset();
    mPixels = nullptr;
}

void TQmMiniVecDraw::FlushToTexture()
{
    if (!mPixels)
        return;
    for (int i = 0; i + 1 < mVertexCount; i += 2)
    {
        const TVertex& a = mVertices[i];
        const TVertex& b = mVertices[i + 1];
        // Takes off the offsets EmitSpan added, and rounding restores whole pixels: 13.25 - 0.25
        // gives 13. The right end x1 is exclusive.
        const int y = RoundToInt(a.y - mYOffset);
        const int x0 = std::max(RoundToInt(a.x - mStartOffset), 0);
        const int x1 = std::min(RoundToInt(b.x - mEndOffset), mWidth);
        if (y < 0 || y >= mHeight || x0 >= x1)
            continue;
        // The pitch counts pixels here, not bytes, as it steps a uint32_t pointer.
        BlendRun(mPixels + size_t(y) * size_t(mPitch), x0, x1, a.diffuse);
    }
}

void TQmMiniVecDraw::BlendRun(uint32_t* row, int x0, int x1, uint32_t colour) const
{
    const uint32_t a = colour >> 24;
    const uint32_t c[3] = {colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF};
    // Accumulate takes precedence when both flags are set.
    if (mAccumulate)
    {
        // Coverage adds up: the pixel's alpha grows, its colour is the
        // alpha-weighted mean of both.
        if (a == 0)
            return;
        for (int x = x0; x < x1; ++x)
        {
            const uint32_t p = row[x];
            const uint32_t pa = p >> 24;
            uint32_t out = std::min<uint32_t>(255, pa + a) << 24;
            for (int k = 0; k < 3; ++k)
            {
                const uint32_t pc = p >> (8 * k) & 0xFF;
                // Alpha a is at least 1 here, so the divisor cannot be 0, and it is the sum before
                // the limit of 255. Colour 200 at alpha 192 over 100 at alpha 64 gives (38400 +
                // 6400) / 256 = 175.
                out |= ((c[k] * a + pc * pa) / (pa + a)) << (8 * k);
            }
            row[x] = out;
        }
    }
    else if (mCopy)
    {
        // Replaces alpha as well, so a span of low coverage leaves a translucent pixel.
        std::fill(row + x0, row + x1, colour);
    }
    else
    {
        for (int x = x0; x < x1; ++x)
        {
            const uint32_t p = row[x];
            // The target's own alpha is kept and only the colour is mixed: 200 at alpha 51 over
            // 100 gives (10200 + 20400) / 255 = 120.
            uint32_t out = p & 0xFF000000;
            for (int k = 0; k < 3; ++k)
            {
                const uint32_t pc = p >> (8 * k) & 0xFF;
                out |= ((c[k] * a + pc * (255 - a)) / 255) << (8 * k);
            }
            row[x] = out;
        }
    }
}
