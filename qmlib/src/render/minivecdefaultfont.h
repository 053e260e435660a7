// The built-in vector font: the project's default ".mvec" file, embedded in
// the engine when it is built.
#pragma once

#include <cstddef>

extern const unsigned char qm_minivec_default_font[];
extern const std::size_t qm_minivec_default_font_size;
