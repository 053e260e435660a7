// Numbers that come from content (a level's table) or from a saved game. Both
// are outside input: a value may be huge, negative or not a number at all, and
// a list may claim any length in its "n" field. Every such number reaches an
// int through these conversions, so the rest of the game only meets values it
// can add and index with.
#pragma once

#include "base/tstring.h"

#include <algorithm>
#include <climits>
#include <cstdint>

class TLuaTable;

// A position or size in screen pixels read from content is kept within this
// distance of the origin: far off any screen, yet far from the ends of int and
// of a float's exact integers, so bounds and sums stay exact.
constexpr float kContentCoordLimit = 100000.0f;

// The most entries a content list gives when no smaller limit of its own
// applies.
constexpr int kContentListLimit = 1024;

// A number as an int: truncated toward zero, NaN gives `def`, values beyond
// the range saturate. Also for a number the game works out in floating point
// before it stores it as an int.
int SaturatingInt(double x, int def = 0);

// The number as an int, as SaturatingInt reads it.
int ContentInt(const TLuaTable& table, const char* key, int def = 0);
int ContentIntAt(const TLuaTable& table, int index, int def = 0);

// The number as an int held within [lo, hi].
int ContentIntIn(const TLuaTable& table, const char* key, int lo, int hi, int def = 0);

// A screen coordinate: finite and within kContentCoordLimit; NaN gives `def`.
float ContentCoord(const TLuaTable& table, const char* key, float def = 0.0f);
float ContentCoordAt(const TLuaTable& table, int index, float def = 0.0f);

// How many entries of `list` to read: its length held to [0, max]. A longer
// list is cut with a log line naming the level and the key; a null list has
// none.
int ContentCount(const TLuaTable* list, int max, const TString& level, const char* key);

// a + b held at the ends of the int range instead of wrapping.
inline int SaturatingAdd(int a, int b)
{
    return int(std::clamp<int64_t>(int64_t(a) + b, INT_MIN, INT_MAX));
}

// a - b held at the ends of the int range instead of wrapping.
inline int SaturatingSub(int a, int b)
{
    return int(std::clamp<int64_t>(int64_t(a) - b, INT_MIN, INT_MAX));
}

// a * b held at the ends of the int range instead of wrapping.
inline int SaturatingMul(int a, int b)
{
    return int(std::clamp<int64_t>(int64_t(a) * b, INT_MIN, INT_MAX));
}
