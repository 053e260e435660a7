// The scan converter of TQmMiniVecDraw: runs an outline program into an edge
// list, walks it one quarter-pixel sub-scanline at a time and sums coverage
// into difference rows, which become spans once per pixel row.
#include <algorithm>
#include <climits>
#include <cmath>

#include "render/qmminivecdraw.h"

namespace
{
constexpr float kFontUnit = 128.0f;
// Far beyond any screen: sub-scanlines and edges past these are not kept.
constexpr int kMaxBuckets = 1 << 16;
constexpr size_t kMaxEdges = size_t(1) << 20;
constexpr int kMaxLayer = 32767;

int16_t Read16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

inline int RoundHalfAway(float v)
{
    constexpr float kLimit = 1 << 24;
    if (!(v > -kLimit))
        return std::isnan(v) ? 0 : -(1 << 24);
    if (v > kLimit)
        return 1 << 24;
    // Exact in double: a float plus one half, truncated toward zero.
    const double d = v;
    return static_cast<int>(d >= 0.0 ? d + 0.5 : d - 0.5);
}

bool Finite(std::initializer_list<float> values)
{
    for (float v : values)
    {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}
} // namespace

bool TQmMiniVecDraw::Rasterise(const uint8_t* program, int phaseX, int phaseY)
{
    if (!Finite({mScaleX, mScaleY, mCos, mSin, mStroke[0], mStroke[1]}))
        return false;
    ++mRasterised;
    mGlyphPhaseX = phaseX;
    mGlyphPhaseY = phaseY;
    PrepareBuckets();
    bool rasterise = false;
    // A full edge store grows and the program runs again from its start.
    while (!RunProgram(program, &rasterise))
    {
        mEdges.resize(mEdges.size() * 2);
        rasterise = false;
    }
    if (rasterise)
        ScanConvert();
    return rasterise;
}

void TQmMiniVecDraw::PrepareBuckets()
{
    const float scale = std::max(std::fabs(mScaleX), std::fabs(mScaleY));
    const int need = scale + 1.0f < float(kMaxBuckets / 1024) ? int(scale + 1.0f) * 1024 : kMaxBuckets;
    size_t size = mBuckets.size();
    while (size < size_t(need) && size < size_t(kMaxBuckets))
        size *= 2;
    if (size != mBuckets.size())
    {
        mBuckets.assign(size, -1);
        mLowBucket = 0;
        mHighBucket = -1;
    }
    mBucketOrigin = int(mBuckets.size() / 2);
}

bool TQmMiniVecDraw::RunProgram(const uint8_t* program, bool* rasterise)
{
    // Every run starts afresh: no edges, empty buckets, the program's state.
    for (int b = mLowBucket; b <= mHighBucket; ++b)
        mBuckets[b] = -1;
    mLowBucket = INT_MAX;
    mHighBucket = -1;
    mEdgeCount = 0;
    SetColor(0, TColor(), 1.0f);
    mLayer = 2;
    mColourCount = mColourBase = mLeftColour = mRightColour = 0;
    mPenFx = mPenFy = 0.0f;

    const uint8_t* p = program;
    for (;;)
    {
        switch (*p++)
        {
        case 1:
            mLayer = std::min(mLayer + 1, kMaxLayer);
            mColourBase = mColourCount;
            mLeftColour = mRightColour = 0;
            break;
        case 2:
            mLeftColour = *p ? (*p + mColourBase) & 0xFF : 0;
            ++p;
            break;
        case 3:
            mRightColour = *p ? (*p + mColourBase) & 0xFF : 0;
            ++p;
            break;
        case 4:
            mPenFx = Read16(p) / kFontUnit;
            mPenFy = Read16(p + 2) / kFontUnit;
            p += 4;
            break;
        case 5:
        {
            const float x = Read16(p) / kFontUnit, y = Read16(p + 2) / kFontUnit;
            p += 4;
            if (!AddSegment(mPenFx, mPenFy, x, y))
                return false;
            mPenFx = x;
            mPenFy = y;
            break;
        }
        case 6:
        {
            const float cx = Read16(p) / kFontUnit, cy = Read16(p + 2) / kFontUnit;
            const float x = Read16(p + 4) / kFontUnit, y = Read16(p + 6) / kFontUnit;
            p += 8;
            // Three lines, at t = 1/3, 2/3 and 1.
            const float x0 = mPenFx, y0 = mPenFy;
            for (int k = 1; k <= 3; ++k)
            {
                const float t = k / 3.0f, s = 1.0f - t;
                const float qx = k == 3 ? x : s * s * x0 + 2 * s * t * cx + t * t * x;
                const float qy = k == 3 ? y : s * s * y0 + 2 * s * t * cy + t * t * y;
                if (!AddSegment(mPenFx, mPenFy, qx, qy))
                    return false;
                mPenFx = qx;
                mPenFy = qy;
            }
            break;
        }
        case 7:
            if (++mColourCount <= 255)
                SetColor(mColourCount, TColor(p[0], p[1], p[2], 255), 1.0f);
            p += 3;
            break;
        default:
            // The end opcode, or a byte that is no opcode: either ends the
            // glyph, which is drawn as far as it was read.
            *rasterise = true;
            return true;
        }
    }
}

bool TQmMiniVecDraw::AddSegment(float x0, float y0, float x1, float y1)
{
    for (int layer = 0; layer < 2 && mStroke[layer] != 0.0f; ++layer)
    {
        if (!AddStroke(layer, mStroke[layer], x0, y0, x1, y1))
            return false;
    }
    const int colour = mLeftColour ? mLeftColour : mRightColour;
    return colour == 0 || AddEdge(x0, y0, x1, y1, mLayer, colour);
}

bool TQmMiniVecDraw::AddStroke(int layer, float w, float x0, float y0, float x1, float y1)
{
    if (mScaleX == 0.0f || mScaleY == 0.0f)
        return true;
    // A hexagon around the segment, w pixels to each side and beyond each
    // end, worked out in quarter pixels and taken back to font units.
    const float dx = (x1 - x0) * mScaleX, dy = (y1 - y0) * mScaleY;
    const float length = std::hypot(dx, dy);
    if (!(length > 0.0f) || !std::isfinite(length))
        return true;
    const float ux = dx / length * 4.0f * w / mScaleX, uy = dy / length * 4.0f * w / mScaleY;
    const float nx = -dy / length * 4.0f * w / mScaleX, ny = dx / length * 4.0f * w / mScaleY;
    const float hex[6][2] = {{x0 - ux, y0 - uy}, {x0 + nx, y0 + ny}, {x1 + nx, y1 + ny},
                             {x1 + ux, y1 + uy}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}};
    for (int k = 0; k < 6; ++k)
    {
        const float* a = hex[k];
        const float* b = hex[(k + 1) % 6];
        if (!AddEdge(a[0], a[1], b[0], b[1], layer, 255 - layer))
            return false;
    }
    return true;
}

bool TQmMiniVecDraw::AddEdge(float x0, float y0, float x1, float y1, int layer, int colour)
{
    if (mItalic)
    {
        x0 -= y0 / 3.0f;
        x1 -= y1 / 3.0f;
    }
    x0 *= mScaleX;
    x1 *= mScaleX;
    y0 *= mScaleY;
    y1 *= mScaleY;
    if (mSin != 0.0f)
    {
        const float rx0 = x0 * mCos - y0 * mSin, ry0 = x0 * mSin + y0 * mCos;
        const float rx1 = x1 * mCos - y1 * mSin, ry1 = x1 * mSin + y1 * mCos;
        x0 = rx0;
        y0 = ry0;
        x1 = rx1;
        y1 = ry1;
    }
    x0 += float(mGlyphPhaseX);
    x1 += float(mGlyphPhaseX);
    y0 += float(mGlyphPhaseY);
    y1 += float(mGlyphPhaseY);
    if (!Finite({x0, y0, x1, y1}))
        return true;

    int8_t winding = -1; // downwards
    if (y0 > y1)
    {
        std::swap(x0, x1);
        std::swap(y0, y1);
        winding = 1;
    }
    // Sub-scanline r samples y = r + 0.5; the edge crosses the rows whose
    // sample lies in [y0, y1).
    const float low = float(-mBucketOrigin), high = float(int(mBuckets.size()) - mBucketOrigin);
    const int first = int(std::ceil(std::clamp(y0 - 0.5f, low, high)));
    const int last = int(std::ceil(std::clamp(y1 - 0.5f, low, high))) - 1;
    if (first > last)
        return true; // horizontal, or wholly outside the buckets
    if (mEdgeCount == mEdges.size())
    {
        if (mEdges.size() >= kMaxEdges)
            return true; // beyond any real glyph: the rest is not drawn
        return false;
    }
    Edge& e = mEdges[mEdgeCount];
    e.x0 = x0;
    e.y0 = y0;
    e.x1 = x1;
    e.y1 = y1;
    e.slope = (x1 - x0) / (y1 - y0);
    e.x = x0 + e.slope * (float(first) + 0.5f - y0);
    e.last = last;
    e.layer = int16_t(layer);
    e.colour = uint8_t(colour);
    e.winding = winding;
    const int bucket = first + mBucketOrigin;
    e.next = mBuckets[bucket];
    mBuckets[bucket] = int32_t(mEdgeCount);
    ++mEdgeCount;
    mLowBucket = std::min(mLowBucket, bucket);
    mHighBucket = std::max(mHighBucket, bucket);
    return true;
}

void TQmMiniVecDraw::RankPaints()
{
    // Most edges share the colour of the one before, so the list of distinct
    // fills stays as short as the glyph's colours and layers.
    mPaints.clear();
    for (size_t i = 0; i < mEdgeCount; ++i)
    {
        const Edge& e = mEdges[i];
        const uint32_t paint = uint32_t(e.layer) << 8 | e.colour;
        if (e.layer >= 2 && (mPaints.empty() || mPaints.back() != paint))
            mPaints.push_back(paint);
    }
    std::sort(mPaints.begin(), mPaints.end());
    mPaints.erase(std::unique(mPaints.begin(), mPaints.end()), mPaints.end());
    for (size_t i = 0; i < mEdgeCount; ++i)
    {
        Edge& e = mEdges[i];
        if (e.layer < 2)
            continue;
        const uint32_t paint = uint32_t(e.layer) << 8 | e.colour;
        e.paint = mPaints.size() == 1
                      ? 0
                      : int32_t(std::lower_bound(mPaints.begin(), mPaints.end(), paint) - mPaints.begin());
    }
    mPaintOn.assign(mPaints.size(), 0);
}

void TQmMiniVecDraw::SortActive()
{
    // Nearly sorted from the row before: an exchange sort settles it. Edges
    // that cross by the thousand (only a damaged or hostile glyph has them)
    // would make that quadratic, so past a budget of steps a merge sort
    // finishes the job. Both keep equal positions in their order, so the
    // result is the same either way.
    const size_t n = mActive.size();
    const size_t budget = 8 * n + 64;
    size_t steps = 0;
    size_t i = 1;
    for (; i < n && steps <= budget; ++i)
    {
        const int32_t index = mActive[i];
        const float x = mEdges[index].x;
        size_t j = i;
        for (; j > 0 && (++steps, mEdges[mActive[j - 1]].x > x); --j)
            mActive[j] = mActive[j - 1];
        mActive[j] = index;
    }
    if (i < n)
    {
        // Not-a-number positions (from absurd scales) sort last, keeping the
        // order strict.
        const auto key = [this](int32_t index)
        {
            const float x = mEdges[index].x;
            return std::isnan(x) ? INFINITY : x;
        };
        std::stable_sort(mActive.begin(), mActive.end(),
                         [&](int32_t a, int32_t b)
                         {
                             ++steps;
                             return key(a) < key(b);
                         });
    }
    mScanWork += steps;
}

void TQmMiniVecDraw::ScanConvert()
{
    RankPaints();
    mActive.clear();
    mOnHeap.clear();
    size_t steps = 0;
    const auto lower = [&steps](int32_t a, int32_t b)
    {
        ++steps;
        return a < b;
    };
    int pixelRow = INT_MIN;
    const int lastBucket = mHighBucket;
    for (int b = mLowBucket; b <= lastBucket || !mActive.empty(); ++b)
    {
        const int r = b - mBucketOrigin;
        if ((r >> 2) != pixelRow)
        {
            if (pixelRow != INT_MIN)
                EmitRows(pixelRow);
            pixelRow = r >> 2;
        }
        // Edges that ended above this sub-scanline leave; the rest step on.
        size_t kept = 0;
        for (int32_t index : mActive)
        {
            Edge& e = mEdges[index];
            if (e.last < r)
                continue;
            e.x += e.slope;
            mActive[kept++] = index;
        }
        mActive.resize(kept);
        if (b < int(mBuckets.size()))
        {
            for (int32_t index = b <= lastBucket ? mBuckets[b] : -1; index >= 0; index = mEdges[index].next)
                mActive.push_back(index);
        }
        SortActive();

        // Crossings from left to right: strokes wind, fills toggle.
        int wind[2] = {0, 0};
        for (size_t i = 0; i < mActive.size(); ++i)
        {
            const Edge& e = mEdges[mActive[i]];
            if (e.layer < 2)
            {
                wind[e.layer] += e.winding;
            }
            else if ((mPaintOn[e.paint] ^= 1) != 0)
            {
                mOnHeap.push_back(e.paint);
                std::push_heap(mOnHeap.begin(), mOnHeap.end(), lower);
            }
            if (i + 1 == mActive.size())
                break;
            // The fill on top is the highest rank still on.
            while (!mOnHeap.empty() && !mPaintOn[mOnHeap.front()])
            {
                std::pop_heap(mOnHeap.begin(), mOnHeap.end(), lower);
                mOnHeap.pop_back();
            }
            int slot = 0;
            if (!mOnHeap.empty())
                slot = int(mPaints[mOnHeap.front()] & 0xFF);
            else if (wind[1] != 0)
                slot = 254;
            else if (wind[0] != 0)
                slot = 255;
            if (slot == 0)
                continue;
            const int q0 = RoundHalfAway(e.x);
            const int q1 = RoundHalfAway(mEdges[mActive[i + 1]].x);
            if (q1 > q0)
                AddRun(slot == 255 ? 0 : slot == 254 ? 1 : slot == 1 ? 3 : 2, q0, q1);
        }
        // Fills left on by an open outline start the next sub-scanline off.
        for (int32_t paint : mOnHeap)
            mPaintOn[paint] = 0;
        mOnHeap.clear();
    }
    if (pixelRow != INT_MIN)
        EmitRows(pixelRow);
    mScanWork += steps;
    // The buckets are cleared by the next run.
}

void TQmMiniVecDraw::AddRun(int table, int q0, int q1)
{
    // Quarter positions [q0, q1) relative to the glyph's origin, as a
    // difference run over whole-pixel cells.
    q0 = std::max(q0 + kCellOrigin * 4, 0);
    q1 = std::min(q1 + kCellOrigin * 4, kCells * 4);
    if (q0 >= q1)
        return;
    int16_t* row = mRows[table];
    row[q0 >> 2] += int16_t(4 - (q0 & 3));
    row[(q0 >> 2) + 1] += int16_t(q0 & 3);
    row[q1 >> 2] -= int16_t(4 - (q1 & 3));
    row[(q1 >> 2) + 1] -= int16_t(q1 & 3);
    mDirty[table] = true;
    mRowLow[table] = std::min(mRowLow[table], q0 >> 2);
    mRowHigh[table] = std::max(mRowHigh[table], (q1 >> 2) + 1);
}

void TQmMiniVecDraw::EmitRows(int row)
{
    for (int t = 0; t < 4; ++t)
    {
        if (!mDirty[t])
            continue;
        int16_t* cells = mRows[t];
        int level = -1, previous = -1, start = 0;
        const int high = mRowHigh[t];
        for (int c = mRowLow[t]; c <= high; ++c)
        {
            level += cells[c];
            cells[c] = 0;
            if (level != previous)
            {
                if (previous >= 0)
                    EmitSpan(start - kCellOrigin, c - kCellOrigin, row, previous, t);
                start = c;
                previous = level;
            }
        }
        if (previous >= 0)
            EmitSpan(start - kCellOrigin, high + 1 - kCellOrigin, row, previous, t);
        mDirty[t] = false;
        mRowLow[t] = kCells + 2;
        mRowHigh[t] = -1;
    }
}
