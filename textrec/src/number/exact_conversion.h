// SPDX-License-Identifier: MIT
// The exact conversion of a decimal to a real, for what the fast conversion leaves undecided.
#pragma once

#include <cstdint>
#include <string_view>

#include "number/binary_format.h"

namespace textrec::detail {

// Exact conversion of the digits of mantissa (digits and at most one point) times
// 10^exponent: finds the binary exponent giving the format's significant bits (fewer
// for subnormals), divides exactly and rounds on the remainder. w * 10^q with w >= 1,
// its leading digits, only serves as the first guess of the binary exponent.
// Instantiated for float and double.
template <class real>
typename binary_format<real>::bits_type exact_real_bits(std::string_view mantissa, long exponent, std::uint64_t w,
                                                        long q);

}  // namespace textrec::detail
