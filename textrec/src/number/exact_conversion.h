// SPDX-License-Identifier: MIT
// The exact conversion of a decimal to a Real, for what the fast conversion leaves undecided.
#pragma once

#include <cstdint>
#include <string_view>

namespace textrec::detail {

// Exact conversion of the digits of mantissa (digits and at most one point) times
// 10^exponent: finds the binary exponent giving 24 significant bits (fewer for
// subnormals), divides exactly and rounds on the remainder. w * 10^q with w >= 1,
// its leading digits, only serves as the first guess of the binary exponent.
std::uint32_t exact_real_bits(std::string_view mantissa, long exponent, std::uint64_t w, long q);

}  // namespace textrec::detail
