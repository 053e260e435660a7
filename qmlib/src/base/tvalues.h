// The engine's small value types in one include: vectors, the packed colour,
// the rectangle, the matrices and the random number generator.
#pragma once

#include "base/tcolor.h"
#include "base/tmatrix.h"
#include "base/trandom.h"
#include "base/trect.h"
#include "base/tvec.h"
