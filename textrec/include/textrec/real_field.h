// SPDX-License-Identifier: MIT
// The 16-character field in which every Real is written.
#pragma once

#include <cstddef>

#include "textrec/export.h"

namespace textrec {

inline constexpr std::size_t real_field_width = 16;

// Writes exactly real_field_width characters for x to field (no terminator):
//   NaN:                  13 blanks, "NaN" (never signed)
//   infinities:           "Infinity" or "-Infinity", right-aligned
//   zeros:                "0.00000000" or "-0.00000000" right-aligned in 12, then 4 blanks
//   0.1f <= |x| < 1e9:    9 significant digits with the point placed, right-aligned in 12, then 4 blanks
//   other magnitudes:     d.dddddddd E±nn, right-aligned
// Digits are rounded to nearest from the exact binary value, exact ties to even.
TEXTREC_API void format_real_field(float x, char* field) noexcept;

}  // namespace textrec
