// SPDX-License-Identifier: MIT
// The characters of a written record, formatted by the field writer in one pass.
#pragma once

#include <cstddef>
#include <span>

#include "textrec/real_field.h"

namespace textrec::detail {

constexpr std::size_t record_text_length(std::size_t value_count) { return value_count * (1 + real_field_width) + 1; }

// Writes record_text_length(values.size()) characters to out: for each value a blank
// and its field (format_real_field), then a line feed.
void format_record_text(std::span<const float> values, char* out) noexcept;

}  // namespace textrec::detail
