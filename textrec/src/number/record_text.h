// SPDX-License-Identifier: MIT
// The characters of a written record, formatted by the field writers in one pass.
#pragma once

#include <cstddef>
#include <span>

#include "textrec/real_field.h"

namespace textrec::detail {

template <class real>
inline constexpr std::size_t field_width_of = sizeof(real) == sizeof(float) ? real_field_width : double_field_width;

template <class real>
constexpr std::size_t record_text_length(std::size_t value_count) {
  return value_count * (1 + field_width_of<real>)+1;
}

// Writes record_text_length<real>(values.size()) characters to out: for each value a
// blank and its field (format_real_field, format_double_field), then a line feed.
void format_record_text(std::span<const float> values, char* out) noexcept;
void format_record_text(std::span<const double> values, char* out) noexcept;

}  // namespace textrec::detail
