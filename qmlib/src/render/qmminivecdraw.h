// TQmMiniVecDraw: the process's one vector-glyph rasteriser. It runs a glyph's
// outline program, scan-converts the outline in quarter pixels with 4 x 4
// coverage into horizontal spans of equal coverage, caches the spans of every
// glyph by size, rotation, style and sub-pixel phase within a memory budget,
// and sends them to the renderer as a line list or blends them into a locked
// texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/tcolor.h"
#include "render/trenderer.h"

class TTexture;

class TQmMiniVecDraw
{
public:
    TQmMiniVecDraw();
    virtual ~TQmMiniVecDraw();
    TQmMiniVecDraw(const TQmMiniVecDraw&) = delete;
    TQmMiniVecDraw& operator=(const TQmMiniVecDraw&) = delete;

    // Caller-set transform and style. Scales turn font units into quarter
    // pixels; stroke widths are pixels (0: no stroke), the first drawn in
    // colour slot 255, the second in slot 254.
    void SetScale(float x, float y)
    {
        mScaleX = x;
        mScaleY = y;
    }
    void SetRotation(float cosine, float sine)
    {
        mCos = cosine;
        mSin = sine;
    }
    void SetStrokeWidths(float outer, float inner)
    {
        mStroke[0] = outer;
        mStroke[1] = inner;
    }
    void SetItalic(bool on) { mItalic = on; }
    // Texture targets only: copy replaces the pixel, accumulate adds coverage.
    void SetBlendFlags(bool copy, bool accumulate)
    {
        mCopy = copy;
        mAccumulate = accumulate;
    }

    // Slot 1 is the text colour, 255 and 254 the strokes; the colour's alpha is
    // multiplied by the factor.
    void SetColor(int slot, TColor colour, float factor);
    // Pen at (x, y) pixels; a texture target is locked until EndTarget, none
    // draws through the renderer.
    void BeginTarget(float x, float y, const std::shared_ptr<TTexture>& target);
    // Draws the glyph whose outline program starts at the pointer, its origin
    // (dx, dy) quarter pixels from the pen. The program is cached by address:
    // it must stay unchanged while the drawer lives.
    void DrawGlyph(const uint8_t* program, int dx, int dy);
    // A filled closed path of points in font units, drawn like a glyph but
    // never cached (rectangles, cursor bars, underlines).
    void DrawPath(const float* xy, int points, int dx, int dy);
    void Flush();
    void EndTarget();
    // Finds the vertex offsets at which spans light exactly their pixels.
    void CalibrateOffsets();

    // Offsets added to span vertices (start x, end x, y) and the batch size.
    float GetStartOffset() const { return mStartOffset; }
    float GetEndOffset() const { return mEndOffset; }
    float GetYOffset() const { return mYOffset; }
    int GetBatchSize() const { return mBatchSize; }
    void SetOffsets(float start, float end, float y)
    {
        mStartOffset = start;
        mEndOffset = end;
        mYOffset = y;
    }

    // The glyph cache holds at most this many bytes of span records and
    // entries; past it the glyphs drawn longest ago are dropped, so text whose
    // scale or rotation animates keeps a cache of its recent frames.
    static constexpr size_t kDefaultCacheBudget = size_t(16) << 20;
    void SetCacheBudget(size_t bytes);
    size_t GetCacheBytes() const { return mCacheBytes; }

    // Counters of the glyph cache, for tests and benchmarks.
    size_t GetCachedGlyphCount() const { return mCachedCount; }
    size_t GetRasterisedCount() const { return mRasterised; }
    // Cache entries looked at while finding glyphs: short hash chains show here.
    size_t GetCacheProbes() const { return mCacheProbes; }
    // Steps the scan converter took ordering crossings and finding the colour
    // on top, summed over every glyph rasterised: bounded work shows here.
    size_t GetScanWork() const { return mScanWork; }
    // Forgets every cached glyph (benchmarks measure the cold path with it).
    void ClearCache();

private:
    struct Edge
    {
        float x0, y0, x1, y1; // quarter pixels, y0 <= y1
        float x;              // at the current sub-scanline
        float slope;          // x per sub-scanline
        int32_t last;         // last sub-scanline it crosses
        int16_t layer;
        uint8_t colour;
        int8_t winding; // +1 upwards, -1 downwards
        int32_t next;   // next edge of the same bucket
        int32_t paint;  // fills: rank of (layer, colour) among the glyph's fills
    };
    struct SpanRecord
    {
        int16_t x0, x1, y;
        uint8_t level; // 255 ends a glyph
        uint8_t table;
    };
    struct GlyphKey
    {
        const uint8_t* program;
        uint8_t phaseX, phaseY;
        float scaleX, scaleY, stroke0, stroke1;
        bool italic;
        float cos, sin;
        bool operator==(const GlyphKey& o) const;
    };
    struct CacheEntry
    {
        GlyphKey key;
        uint32_t hash;
        uint32_t spanCount;
        std::unique_ptr<SpanRecord[]> spans;
        int32_t next;         // next entry of the same bucket, or the next free slot
        int32_t newer, older; // order of last use
    };

    static constexpr int kCells = 3200;
    static constexpr int kCellOrigin = 1600;
    static constexpr int kCacheBuckets = 2039;

    // Program execution and scan conversion.
    bool Rasterise(const uint8_t* program, int phaseX, int phaseY);
    bool RunProgram(const uint8_t* program, bool* rasterise);
    bool AddSegment(float x0, float y0, float x1, float y1);
    bool AddStroke(int layer, float w, float x0, float y0, float x1, float y1);
    bool AddEdge(float x0, float y0, float x1, float y1, int layer, int colour);
    void ScanConvert();
    void RankPaints();
    void SortActive();
    void AddRun(int table, int q0, int q1);
    void EmitRows(int row);
    void PrepareBuckets();

    // Span output.
    void EmitSpan(int x0, int x1, int y, int level, int table);
    void Replay(const CacheEntry& entry);
    void FlushToTexture();
    void BlendRun(uint32_t* row, int x0, int x1, uint32_t colour) const;
    int32_t FindGlyph(const GlyphKey& key, uint32_t hash) const;
    void StoreGlyph(const GlyphKey& key, uint32_t hash);
    void UseEntry(int32_t index);
    void UnlinkUse(int32_t index);
    void DropEntry(int32_t index);
    void KeepWithinBudget();

    bool RunCalibration();

    // Settings.
    float mScaleX = 1.0f, mScaleY = 1.0f;
    float mCos = 1.0f, mSin = 0.0f;
    float mStroke[2] = {0.0f, 0.0f};
    bool mItalic = false;
    bool mCopy = false, mAccumulate = false;

    // Target and pen.
    std::shared_ptr<TTexture> mTarget;
    uint32_t* mPixels = nullptr;
    int mPitch = 0, mWidth = 0, mHeight = 0;
    int mPenX = 0, mPenY = 0;
    int mPhaseX = 0, mPhaseY = 0;
    int mOriginX = 0, mOriginY = 0; // the current glyph's origin in pixels
    int mGlyphPhaseX = 0, mGlyphPhaseY = 0;

    // Colour slots: a four-step ramp each, and the coverage tables they feed.
    uint32_t mRamps[256][4] = {};
    uint32_t mTables[4][32] = {};

    // Edge store and per-sub-scanline buckets (linked through Edge::next).
    std::vector<Edge> mEdges;
    size_t mEdgeCount = 0;
    std::vector<int32_t> mBuckets;
    int mBucketOrigin = 0; // bucket index of sub-scanline 0
    int mLowBucket = 0, mHighBucket = -1;
    std::vector<int32_t> mActive;
    // Fill colours of the glyph as (layer << 8 | colour), ascending, so a
    // higher rank paints over a lower one; which are on along the current
    // sub-scanline, and a heap of the ranks turned on (stale ones are dropped
    // when they reach the top).
    std::vector<uint32_t> mPaints;
    std::vector<uint8_t> mPaintOn;
    std::vector<int32_t> mOnHeap;

    // Program state.
    int mLayer = 2;
    int mColourCount = 0, mColourBase = 0, mLeftColour = 0, mRightColour = 0;
    float mPenFx = 0.0f, mPenFy = 0.0f;

    // Coverage rows: differences per pixel cell, one row per table.
    int16_t mRows[4][kCells + 2] = {};
    bool mDirty[4] = {};
    int mRowLow[4] = {}, mRowHigh[4] = {};

    // Vertex batch.
    std::vector<TVertex> mVertices;
    // What varies in the batch's vertices, per span: both ends' x, the row's
    // y and the colour. The renderer signs this instead of the vertices.
    struct SpanSummary
    {
        float x0, x1, y;
        uint32_t colour;
    };
    std::vector<SpanSummary> mSummaries;
    int mBatchSize = 256;
    int mVertexCount = 0;
    float mStartOffset = 0.25f, mEndOffset = 0.25f, mYOffset = 0.25f;

    // Glyph cache: hash buckets chaining entry slots; freed slots are reused.
    std::vector<int32_t> mCacheHeads;
    std::vector<CacheEntry> mEntries;
    int32_t mFreeEntry = -1;
    int32_t mNewest = -1, mOldest = -1;
    size_t mCachedCount = 0;
    size_t mCacheBytes = 0;
    size_t mCacheBudget = kDefaultCacheBudget;
    mutable size_t mCacheProbes = 0;
    std::vector<SpanRecord> mRecord; // the spans of the glyph being rasterised
    bool mRecording = false;
    size_t mRasterised = 0;
    size_t mScanWork = 0;

    std::vector<uint8_t> mPathProgram;
};
