// SPDX-License-Identifier: MIT
// The words that stand for a real: Inf, Infinity and NaN.
#pragma once

#include <string_view>

namespace textrec::detail {

// Inf and Infinity in any case, an infinity of the given sign; NaN in any case,
// optionally followed by "(...)", the quiet NaN whatever the sign. Returns false,
// writing nothing, for any other word.
// For float and double.
template <class real>
bool read_special_word(std::string_view word, bool negative, real& value);

}  // namespace textrec::detail
