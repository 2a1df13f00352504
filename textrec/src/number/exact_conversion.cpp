// SPDX-License-Identifier: MIT
// The exact conversion: the decimal as a big integer, divided and rounded on the remainder.
#include "number/exact_conversion.h"

#include <cmath>

#include "number/big_unsigned.h"
#include "number/eight_digits.h"
#include "number/eisel_lemire.h"

namespace textrec::detail {
namespace {

// A tie between two Reals has at most 113 significant digits, so 120 digits and
// a note of any non-zero digit after them decide every rounding exactly.
constexpr int max_slow_digits = 120;

}  // namespace

std::uint32_t exact_real_bits(std::string_view mantissa, long exponent, std::uint64_t w, long q) {
  big_unsigned digits;
  long significant = 0;
  int taken = 0;
  bool sticky = false;
  for (char c : mantissa) {
    if (!is_digit(c)) continue;
    if (taken == 0 && c == '0') continue;
    ++significant;
    if (taken < max_slow_digits) {
      digits.multiply_add(10, static_cast<std::uint32_t>(c - '0'));
      ++taken;
    } else if (c != '0') {
      sticky = true;
    }
  }
  const int exponent10 = static_cast<int>(exponent + (significant - taken));

  const double approximate_log2 = std::log2(static_cast<double>(w)) + static_cast<double>(q) * 3.321928094887362;
  int e2 = static_cast<int>(std::floor(approximate_log2)) - 23;
  if (e2 < -149) e2 = -149;

  scaled_quotient scaled{};
  for (;;) {
    big_unsigned numerator = digits;
    big_unsigned denominator(1);
    if (exponent10 >= 0) {
      numerator.multiply_pow5(exponent10);
      numerator.shift_left(exponent10);
    } else {
      denominator.multiply_pow5(-exponent10);
      denominator.shift_left(-exponent10);
    }
    if (e2 >= 0) {
      denominator.shift_left(e2);
    } else {
      numerator.shift_left(-e2);
    }
    scaled = divide(numerator, denominator, 26);
    if (scaled.quotient >= (std::uint64_t{1} << 24)) {
      ++e2;
    } else if (scaled.quotient < (std::uint64_t{1} << 23) && e2 > -149) {
      --e2;
    } else {
      break;
    }
  }
  std::uint64_t significand = scaled.quotient;
  const bool round_up = scaled.remainder == half_order::above ||
                        (scaled.remainder == half_order::exact && (sticky || (significand & 1) != 0));
  if (round_up) ++significand;
  if (significand == (std::uint64_t{1} << 24)) {
    significand >>= 1;
    ++e2;
  }
  if (e2 > 104) return bits_of_infinity;
  // significand < 2^24 and e2 >= -149; significand >= 2^23 unless e2 == -149.
  if (significand >= (std::uint64_t{1} << 23)) {
    return (static_cast<std::uint32_t>(e2 + 150) << 23) | static_cast<std::uint32_t>(significand - (1u << 23));
  }
  return static_cast<std::uint32_t>(significand);
}

}  // namespace textrec::detail
