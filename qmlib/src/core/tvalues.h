// The engine's small value types in one include: vectors, the packed colour,
// the rectangle, the matrices and the random number generator.
#pragma once

#include "core/tcolor.h"
#include "core/tmatrix.h"
#include "core/trandom.h"
#include "core/trect.h"
#include "core/tvec.h"
