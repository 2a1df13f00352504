// SPDX-License-Identifier: MIT
// The two binary formats the conversions serve, single and double precision, described
// by what the conversions need of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace textrec::detail {

template <class real>
struct binary_format;

template <>
struct binary_format<float> {
  using bits_type = std::uint32_t;
  static constexpr int significand_bits = 24;  // with the leading bit
  static constexpr int smallest_unit = -149;   // log2 of the smallest subnormal
  static constexpr int largest_unit = 104;     // log2 of the largest finite's last place
  static constexpr int largest_biased_exponent = 254;
  // Below 10^smallest_decimal_power every decimal of 19 digits is zero; above
  // 10^largest_decimal_power every decimal of at least one is beyond the largest finite.
  static constexpr int smallest_decimal_power = -64;
  static constexpr int largest_decimal_power = 38;
  // A midpoint of two neighbours has at most 113 significant digits: that many and a
  // note of any non-zero digit after them decide every rounding exactly.
  static constexpr int decisive_digits = 120;
  static constexpr std::size_t exact_limbs = 40;  // 32-bit limbs of the exact conversion's integers
};

template <>
struct binary_format<double> {
  using bits_type = std::uint64_t;
  static constexpr int significand_bits = 53;
  static constexpr int smallest_unit = -1074;
  static constexpr int largest_unit = 971;
  static constexpr int largest_biased_exponent = 2046;
  static constexpr int smallest_decimal_power = -342;
  static constexpr int largest_decimal_power = 308;
  // A midpoint has at most 767 significant digits. The integers then reach 780 digits
  // scaled by 10^1104 or 2^1126 and shifted by the quotient's 55 bits: below 3800 bits.
  static constexpr int decisive_digits = 780;
  static constexpr std::size_t exact_limbs = 124;
};

template <class real>
inline constexpr typename binary_format<real>::bits_type infinity_bits =
    typename binary_format<real>::bits_type{(binary_format<real>::largest_biased_exponent + 1)}
    << (binary_format<real>::significand_bits - 1);

template <class real>
inline constexpr typename binary_format<real>::bits_type sign_bit =
    typename binary_format<real>::bits_type{1} << (8 * sizeof(real) - 1);

// The bits of a value, with the sign bit set when `negative`, without a branch: a read
// value's sign is as random as its digits, so a branch on it would be mispredicted half the time.
template <class real>
constexpr typename binary_format<real>::bits_type with_sign(typename binary_format<real>::bits_type bits,
                                                            bool negative) {
  using bits_type = typename binary_format<real>::bits_type;
  return static_cast<bits_type>(bits | (static_cast<bits_type>(negative) << (8 * sizeof(real) - 1)));
}

// The bits of the finite or infinite real with significand (below 2^significand_bits,
// or exactly that, which carries into the next binade) and unit 2^unit, where
// unit >= smallest_unit and a significand below 2^(significand_bits - 1) is a
// subnormal's (unit == smallest_unit).
template <class real>
constexpr typename binary_format<real>::bits_type bits_of(std::uint64_t significand, int unit) {
  using format = binary_format<real>;
  using bits = typename format::bits_type;
  return static_cast<bits>(static_cast<bits>(unit - format::smallest_unit) << (format::significand_bits - 1)) +
         static_cast<bits>(significand);
}

}  // namespace textrec::detail
