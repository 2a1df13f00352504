// SPDX-License-Identifier: MIT
// Eisel and Lemire's conversion of w * 10^q to the nearest real, from one product with
// the table of powers of five: it decides all but the cases near a midpoint, which it
// leaves to the exact conversion.
#pragma once

#include <bit>
#include <cstdint>

#include "number/binary_format.h"
#include "number/power_of_five.h"

namespace textrec::detail {

// Digits a 64-bit integer always holds: the fast paths keep the first 19 significant
// digits of a mantissa and note whether any non-zero one follows.
inline constexpr int fast_digit_places = 19;

// What the fast conversion returns where only the exact one can decide: all ones, the
// bits of a NaN, which no conversion of digits gives.
template <class real>
inline constexpr typename binary_format<real>::bits_type undecided = ~typename binary_format<real>::bits_type{0};

// The bits of the real nearest w * 10^q (Eisel and Lemire's method, directly to the
// significand's p bits, 24 or 53), or `undecided`; when `truncated`, the bits of the
// real nearest every value strictly between w * 10^q and (w + 1) * 10^q, or
// `undecided`. Requires 1 <= w < 2^64 and q within the table.
//
// With W = w * 2^z normalized to [2^63, 2^64) and 5^q = T * 2^g from the table, the
// 192-bit product F = W * T gives w * 10^q = F_exact * 2^(g + q - z), where
//   q >= 0:  F_exact = F, so every bit below the rounding point is known;
//   q < 0:   F_exact = W * T_exact with T - 1 < T_exact < T, so F - 2^64 < F_exact < F.
// The top bit of F is bit 190 or 191; its 25 bits from there are the significand and
// the rounding bit (fewer for a subnormal), and the rest R lies below bit 165.
// For q < 0, if R >= 2^64 the exact rest R - (F - F_exact) is still positive and the
// rounding bit unchanged: round up exactly when it is set. If R < 2^64, the exact value
// lies within 2^64 of the point with the rest zero, far below a quarter of a unit: with
// the rounding bit clear that point is a Real and the nearest one; with it set it is
// the midpoint of two Reals and only the exact path can tell the side (or the tie).
//
// Truncated: one product bounds the whole interval. Write F = B + r * U/2 + R with U
// the significand's unit (2^(128 + shift + 1)), B a multiple of U, r the rounding bit
// and R < U/2 the rest. In the same scale the interval's ends are L = F_exact(w) and
// H = F_exact(w + 1) = L + 2^z * T_exact, since (w + 1) * 2^z = W + 2^z exactly;
// T_exact < 2^128, so F - 2^64 < L <= F and H < F + 2^(z + 128), and the value lies
// strictly between L and H.
//   r = 1: the bound on L is the one above, so with an exact entry (L = F, on or above the
//     midpoint B + U/2) or R >= 2^64 every value lies above the midpoint; and
//     H < B + U/2 + R + 2^(z + 128) < B + 3U/2, below the next midpoint (the unit
//     above B + U may double, which moves that midpoint further up): all round up.
//     (R < U/2, and 2^(z + 128) <= U/2 as z <= shift: a truncated w holds 19 digits,
//     so w >= 10^18 > 2^59 and z <= 4, while shift >= 9.)
//   r = 0: L > B - 2^64 lies above the midpoint below B (at least U/4 down), and
//     H < B + (rest_in_high + 1 + 2^z) * 2^128, below the midpoint B + U/2 whenever
//     rest_in_high + 2^z < 2^shift: all round down. Otherwise the interval may hold
//     the midpoint and the exact path decides.
// Overflow and the return of zero hold for the interval as for w alone: H < 2^192.
template <class real>
[[gnu::always_inline]] inline typename binary_format<real>::bits_type eisel_lemire_bits(std::uint64_t w, int q,
                                                                                        bool truncated) {
  using format = binary_format<real>;
  using bits = typename format::bits_type;
  const int z = std::countl_zero(w);
  const std::uint64_t normalized = w << z;
  const power_of_five& power = power_of_five_for(q);
  const u128 upper_product = u128{normalized} * power.high;
  const u128 lower_product = u128{normalized} * power.low;
  const u128 middle_sum = static_cast<std::uint64_t>(upper_product) + (lower_product >> 64);
  const std::uint64_t high =
      static_cast<std::uint64_t>(upper_product >> 64) + static_cast<std::uint64_t>(middle_sum >> 64);
  const auto middle = static_cast<std::uint64_t>(middle_sum);
  const auto low = static_cast<std::uint64_t>(lower_product);

  const int top = static_cast<int>(high >> 63);
  int shift = 62 - format::significand_bits + top;  // bits of `high` below the significand and the rounding bit
  // The significand's unit is bit 128 + shift + 1 of F, worth 2^(that + g + q - z);
  // a normal real with that unit has the biased exponent unit - smallest_unit + 1.
  const int biased = 128 + shift + 1 + floor_log2_pow5(q) - 127 + q - z - format::smallest_unit + 1;
  if (biased > format::largest_biased_exponent) return infinity_bits<real>;
  if (biased <= 0) {
    shift += 1 - biased;        // down to the subnormals' unit
    if (shift >= 64) return 0;  // below half the smallest subnormal
  }
  const std::uint64_t kept = high >> shift;
  const std::uint64_t significand = kept >> 1;
  const bool rounding_bit = (kept & 1) != 0;
  const std::uint64_t rest_in_high = high & ((std::uint64_t{1} << shift) - 1);
  // No branch on the rounding bit, which no predictor can guess.
  const std::uint64_t margin = truncated ? std::uint64_t{1} << z : 0;  // nothing beyond w alone
  const bool near_midpoint_below = !rounding_bit & (rest_in_high + margin >= (std::uint64_t{1} << shift));
  // A single's q never passes 38, so for it q >= 0 alone tells an exact entry.
  bool exact_entry = q >= 0;
  if constexpr (format::largest_decimal_power > largest_exact_power_of_five) exact_entry = is_exact_power_of_five(q);
  bool round_up = false;
  if (exact_entry) {
    if (near_midpoint_below) return undecided<real>;
    const bool rest_is_zero = rest_in_high == 0 && middle == 0 && low == 0;
    round_up = rounding_bit & (truncated | !rest_is_zero | ((significand & 1) != 0));
  } else {
    if ((rounding_bit & (rest_in_high == 0) & (middle == 0)) | near_midpoint_below) return undecided<real>;
    round_up = rounding_bit;
  }
  // A significand carried to 2^p (or a subnormal's to 2^(p - 1)) moves into the next
  // binade by the addition itself, up to the bits of infinity.
  const bits exponent_bits =
      biased > 0 ? static_cast<bits>(static_cast<bits>(biased - 1) << (format::significand_bits - 1)) : bits{0};
  return static_cast<bits>(exponent_bits + static_cast<bits>(significand) + (round_up ? 1u : 0u));
}

// The bits of the real nearest w * 10^q (or of the interval above it, when truncated),
// w < 10^19, where the fast conversion decides them, else `undecided`. Beyond the
// table's ends the answer needs no product: w * 10^q <= value < (w + 1) * 10^q, so
// above 10^38 (10^308) every value is beyond the largest single (double), and below
// 10^-64 (10^-342) every one is under 10^-45 / 14 (10^-324), rounding to zero.
// Those ends are rare, and the hints keep them off
// the common path (selected without a branch they cost every short value three
// instructions).
template <class real>
[[gnu::always_inline]] inline typename binary_format<real>::bits_type nearest_real_bits(std::uint64_t w, long q,
                                                                                        bool truncated) {
  using format = binary_format<real>;
  if (w == 0) return 0;
  if (q > format::largest_decimal_power) [[unlikely]]
    return infinity_bits<real>;
  if (q < format::smallest_decimal_power) [[unlikely]]
    return 0;
  return eisel_lemire_bits<real>(w, static_cast<int>(q), truncated);
}

}  // namespace textrec::detail
