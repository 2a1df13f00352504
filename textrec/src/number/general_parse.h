// SPDX-License-Identifier: MIT
// The general parser of a real's value: every form, at any length.
#pragma once

#include <string_view>

#include "textrec/number_parse.h"

namespace textrec::detail {

// parse_real for any text, without the short and wide forms' shortcuts: the only way
// for the words, the long values and whatever the fast conversion leaves undecided.
// For float and double.
template <class real>
parse_result parse_general(std::string_view text, real& value) noexcept;

}  // namespace textrec::detail
