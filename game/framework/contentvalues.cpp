/*
 * Turns Lua table numbers into bounded ints and floats. The keyed and indexed readers pass their
 * default both as the answer for a missing entry and as the substitute for NaN.
 */
#include "game/framework/contentvalues.h"

#include <cmath>

#include "base/log.h"
#include "ui/tluabinding.h"
#include "ui/tluaobject.h"

namespace
{

float NumberToCoord(double x, float def)
{
    // NaN has to go first: it compares false with both limits, so std::clamp would hand it
    // through. Infinities do clamp, to the limit.
    if (std::isnan(x))
        return def;
    return float(std::clamp<double>(x, -kContentCoordLimit, kContentCoordLimit));
}

} // namespace

int SaturatingInt(double x, int def)
{
    if (std::isnan(x))
        return def;
    return LuaNumberToInt(x);
}

int ContentInt(const TLuaTable& table, const char* key, int def)
{
    return SaturatingInt(table.GetNumber(key, def), def);
}

int ContentIntAt(const TLuaTable& table, int index, int def)
{
    return SaturatingInt(table.GetNumberAt(index, def), def);
}

int ContentIntIn(const TLuaTable& table, const char* key, int lo, int hi, int def)
{
    // The default is clamped as well, so def 0 with lo 1 gives 1. std::clamp needs lo <= hi.
    return std::clamp(ContentInt(table, key, def), lo, hi);
}

float ContentCoord(const TLuaTable& table, const char* key, float def)
{
    return NumberToCoord(table.GetNumber(key, def), def);
}

float ContentCoordAt(const TLuaTable& table, int index, float def)
{
    return NumberToCoord(table.GetNumberAt(index, def), def);
}

int ContentCount(const TLuaTable* list, int max, const TString& level, const char* key)
{
    if (!list)
        return 0;
    const int count = list->GetCount();
    if (count > max)
    {
        WriteLog("%s: \"%s\" lists %d entries; only the first %d are read", level.CStr(), key, count, max);
        return max;
    }
    return std::max(count, 0);
}
