// The engine's small value types in one include: vectors, the packed colour,
// the rectangle, the matrices and the random number generator.
#pragma once

#include "base/tcolor.h"
#include "base/tmatrix.h"
#include "base/trandom.h"
#include "base/trect.h"
#include "base/tvec.h"

#include <algorithm>
#include <cstdint>

// A wide integer held at the ends of the int range instead of wrapping.
inline int ClampToInt(int64_t value)
{
    return int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
