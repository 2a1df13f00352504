// SPDX-License-Identifier: MIT
// The exact conversion: the decimal as a big integer, divided and rounded on the remainder.
#include "number/exact_conversion.h"

#include <cmath>

#include "number/big_unsigned.h"
#include "number/eight_digits.h"
#include "number/eisel_lemire.h"

namespace textrec::detail {

// Collects the mantissa's digits into one big integer, then searches for the binary unit 2^e2 at
// which the quotient fills the significand, starting from a logarithm estimate. Rounding uses the
// exact remainder plus a note of dropped digits, and the result is packed into bits with overflow
// going to infinity.
template <class real>
typename binary_format<real>::bits_type exact_real_bits(std::string_view mantissa, long exponent, std::uint64_t w,
                                                        long q) {
  using format = binary_format<real>;
  using integer = big_unsigned<format::exact_limbs>;
  constexpr int p = format::significand_bits;
  // Every digit past the decisive ones only matters as a note that one is not zero.
  integer digits;
  long significant = 0;
  int taken = 0;
  bool sticky = false;
  for (char c : mantissa) {
    if (!is_digit(c)) continue;
    // Leading zeros must not use up the decisive digits; the point needs no handling as exponent
    // already counts from the last digit: 0.0125 arrives with -4 and gives 125.
    if (taken == 0 && c == '0') continue;
    ++significant;
    if (taken < format::decisive_digits) {
      digits.multiply_add(10, static_cast<std::uint32_t>(c - '0'));
      ++taken;
    } else if (c != '0') {
      sticky = true;
    }
  }
  // Each dropped digit raises the power by one: 800 significant digits for a double keep 780 and
  // add 20.
  const int exponent10 = static_cast<int>(exponent + (significant - taken));

  const double approximate_log2 = std::log2(static_cast<double>(w)) + static_cast<double>(q) * 3.321928094887362;
  int e2 = static_cast<int>(std::floor(approximate_log2)) - (p - 1);
  if (e2 < format::smallest_unit) e2 = format::smallest_unit;

  scaled_quotient scaled{};
  // Operands are rebuilt on each pass because divide consumes the numerator. The two spare
  // quotient bits leave room for an estimate that is slightly low.
  for (;;) {
    integer numerator = digits;
    integer denominator(1);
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
    scaled = divide(numerator, denominator, p + 2);
    if (scaled.quotient >= (std::uint64_t{1} << p)) {
      ++e2;
    } else if (scaled.quotient < (std::uint64_t{1} << (p - 1)) && e2 > format::smallest_unit) {
      --e2;
    } else {
      break;
    }
  }
  std::uint64_t significand = scaled.quotient;
  // A dropped non-zero digit turns an apparent tie into more than half; a true tie goes to the
  // even significand.
  const bool round_up = scaled.remainder == half_order::above ||
                        (scaled.remainder == half_order::exact && (sticky || (significand & 1) != 0));
  if (round_up) ++significand;
  if (significand == (std::uint64_t{1} << p)) {
    significand >>= 1;
    ++e2;
  }
  // Tested after the carry, since rounding alone can pass the largest finite value.
  if (e2 > format::largest_unit) return infinity_bits<real>;
  // significand < 2^p and e2 >= smallest_unit; significand >= 2^(p - 1) unless e2 is the smallest.
  return bits_of<real>(significand, e2);
}

template binary_format<float>::bits_type exact_real_bits<float>(std::string_view, long, std::uint64_t, long);
template binary_format<double>::bits_type exact_real_bits<double>(std::string_view, long, std::uint64_t, long);

}  // namespace textrec::detail
