// SPDX-License-Identifier: MIT
// The 16-character field in which every Real is written, and the 25-character field of a double.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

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

inline constexpr std::size_t double_field_width = 25;

// Writes exactly double_field_width characters for x to field, by the same rules with
// seventeen significant digits, which read back to x itself, and three exponent digits:
//   NaN:                  22 blanks, "NaN" (never signed)
//   infinities:           "Infinity" or "-Infinity", right-aligned
//   zeros:                "0.0000000000000000" or "-0.0000000000000000" right-aligned in 20, then 5 blanks
//   0.1 <= |x| < 1e17:    17 significant digits with the point placed, right-aligned in 20, then 5 blanks
//   other magnitudes:     d.dddddddddddddddd E±nnn, right-aligned
// (0.1 is the double nearest one tenth.) Digits are rounded to nearest from the exact
// binary value, exact ties to even.
TEXTREC_API void format_double_field(double x, char* field) noexcept;

// A Real or a double as its field writes it, without the padding: the form messages
// quote values in ("1.50000000", "-2.50000000E+12", "NaN"; "1700000026.0000000").
inline std::string real_text(std::string_view field) {
  field.remove_prefix(std::min(field.find_first_not_of(' '), field.size()));
  return std::string(field.substr(0, field.find_last_not_of(' ') + 1));
}
inline std::string real_text(float value) {
  char field[real_field_width];
  format_real_field(value, field);
  return real_text(std::string_view(field, sizeof field));
}
inline std::string real_text(double value) {
  char field[double_field_width];
  format_double_field(value, field);
  return real_text(std::string_view(field, sizeof field));
}

}  // namespace textrec
