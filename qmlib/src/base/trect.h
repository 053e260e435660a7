// TRect: an integer rectangle whose right and bottom edges are exclusive.
#pragma once

#include <algorithm>

struct TRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    TRect() = default;
    TRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    void Assign(const TRect& r) { *this = r; }
    bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }

    // Neither treats an empty rectangle specially: a union with the all-zero
    // rectangle stretches to the origin.
    void Union(const TRect& a, const TRect& b)
    {
        *this = TRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom));
    }
    // Not normalised: rectangles that do not overlap give right < left or
    // bottom < top, which callers test for.
    void Intersect(const TRect& a, const TRect& b)
    {
        *this = TRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom));
    }
};
