// SPDX-License-Identifier: MIT
// The reader's entry to the conversion of a Real, for text inside its padded input buffer.
#pragma once

#include <cstddef>

#include "textrec/number_parse.h"

namespace textrec::detail {

// parse_real for the size characters at text, which must be followed by at least 16
// readable bytes (as the input buffer's scan_padding guarantees): a short value is
// read with one 16-byte load, a wide one (17 to 32 characters) with two (within its
// own bytes and the 16 after them), what lies past its end being ignored.
parse_result parse_real_padded(const char* text, std::size_t size, float& value) noexcept;
parse_result parse_real_padded(const char* text, std::size_t size, double& value) noexcept;

// Whether parse_real_padded would read the same text as a Real, without converting it.
bool has_real_form_padded(const char* text, std::size_t size) noexcept;

}  // namespace textrec::detail
