// SPDX-License-Identifier: MIT
// Conversion of one value's text (no blanks or separators inside) to a Real or a Count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textrec/export.h"

namespace textrec {

enum class parse_result { ok, bad_form, out_of_range };

// Accepts [sign] mantissa [exponent], where the mantissa is digits with at most one
// point among them (at least one digit) and the exponent is E, D or Q in either case
// with an optional sign and digits, or a sign and digits directly after the mantissa;
// also Inf, Infinity and NaN in any case, optionally signed, NaN optionally followed by
// "(...)". Rounds to the nearest Real, ties to even, with IEEE 754 overflow to an
// infinity and underflow through the subnormals to zero. Any number of digits is
// accepted. Never returns out_of_range; value is written only on ok. The double form
// accepts the same text and rounds it to the nearest double the same way.
TEXTREC_API parse_result parse_real(std::string_view text, float& value) noexcept;
TEXTREC_API parse_result parse_real(std::string_view text, double& value) noexcept;

// As parse_real, for text followed in memory by at least 16 more readable bytes (of any
// content, never taken into the value), which makes short values cheaper to convert.
TEXTREC_API parse_result parse_real_in_buffer(const char* text, std::size_t size, float& value) noexcept;
TEXTREC_API parse_result parse_real_in_buffer(const char* text, std::size_t size, double& value) noexcept;

// Whether parse_real would accept the text, without converting it; the same 16 bytes
// must follow it.
TEXTREC_API bool has_real_form_in_buffer(const char* text, std::size_t size) noexcept;

// Accepts [sign] digits with a value from -2^31 to 2^31 - 1 (out_of_range otherwise).
// value is written only on ok.
TEXTREC_API parse_result parse_count(std::string_view text, std::int32_t& value) noexcept;

}  // namespace textrec
