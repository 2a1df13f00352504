// SPDX-License-Identifier: MIT
// The field writers' exact scaling of a real by a power of ten.
#include "number/exact_scaling.h"

#include "number/power_of_five.h"

namespace textrec::detail {
namespace {

half_order compare_with_half(u128 twice_remainder, u128 divisor) {
  return twice_remainder < divisor    ? half_order::below
         : twice_remainder == divisor ? half_order::exact
                                      : half_order::above;
}

// m * 2^e2 * 10^q as a quotient of big integers with quotient_bits bits, divided.
template <std::size_t limbs>
scaled_quotient scale_with_big_integers(std::uint64_t m, int e2, int q, int quotient_bits) {
  big_unsigned<limbs> numerator(m);
  big_unsigned<limbs> denominator(1);
  if (q >= 0) {
    numerator.multiply_pow5(q);
  } else {
    denominator.multiply_pow5(-q);
  }
  const int binary_shift = e2 + q;
  if (binary_shift >= 0) {
    numerator.shift_left(binary_shift);
  } else {
    denominator.shift_left(-binary_shift);
  }
  return divide(numerator, denominator, quotient_bits);
}

}  // namespace

// The 128-bit paths cover every magnitude from 1e-19 up; smaller ones need wider operands.
[[gnu::cold]] scaled_quotient scale_exactly(std::uint32_t m, int e2, int q) {
  const int binary_shift = e2 + q;
  if (q >= 0 && q <= 27) {
    // m * 5^q * 2^binary_shift: only a shift, no division
    const u128 numerator = m * exact_power_of_five(q);
    if (binary_shift >= 0) return {static_cast<std::uint64_t>(numerator << binary_shift), half_order::below};
    const int shift = -binary_shift;
    const u128 remainder = numerator & ((u128{1} << shift) - 1);
    return {static_cast<std::uint64_t>(numerator >> shift), compare_with_half(remainder << 1, u128{1} << shift)};
  }
  if (q < 0 && q >= -30 && binary_shift >= 0) {
    // m * 2^binary_shift / 5^-q
    const u128 numerator = u128{m} << binary_shift;
    const u128 divisor = exact_power_of_five(-q);
    const u128 quotient = numerator / divisor;
    return {static_cast<std::uint64_t>(quotient), compare_with_half((numerator - quotient * divisor) << 1, divisor)};
  }
  return scale_with_big_integers<40>(m, e2, q, 36);
}

// 5^340 * 2^53 and 2^732 stay below 2^850, 2^910 once shifted by the quotient's bits.
[[gnu::cold]] scaled_quotient scale_double_exactly(std::uint64_t m, int e2, int q) {
  return scale_with_big_integers<32>(m, e2, q, 58);
}

}  // namespace textrec::detail
