#include "textrec/real_field.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "big_unsigned.h"

namespace textrec {
namespace {

__extension__ typedef unsigned __int128 u128;

// The nine significant digits of a magnitude: value ~ digits * 10^(exponent - 8).
struct nine_digits {
  std::uint32_t digits;  // 10^8 <= digits < 10^9
  int exponent;          // floor(log10) of the rounded value
};

constexpr std::array<u128, 31> powers_of_5 = [] {
  std::array<u128, 31> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 5;
  return powers;
}();

u128 pow5(int k) { return powers_of_5[static_cast<std::size_t>(k)]; }

detail::half_order compare_with_half(u128 twice_remainder, u128 divisor) {
  return twice_remainder < divisor    ? detail::half_order::below
         : twice_remainder == divisor ? detail::half_order::exact
                                      : detail::half_order::above;
}

// floor(m * 2^e2 * 10^q) and the fraction it drops, exactly. The 128-bit paths
// cover every magnitude from 1e-19 up; smaller ones need wider operands.
detail::scaled_quotient scale_exactly(std::uint32_t m, int e2, int q) {
  const int binary_shift = e2 + q;
  if (q >= 0 && q <= 27) {
    // m * 5^q * 2^binary_shift: only a shift, no division
    const u128 numerator = m * pow5(q);
    if (binary_shift >= 0) return {static_cast<std::uint64_t>(numerator << binary_shift), detail::half_order::below};
    const int shift = -binary_shift;
    const u128 remainder = numerator & ((u128{1} << shift) - 1);
    return {static_cast<std::uint64_t>(numerator >> shift), compare_with_half(remainder << 1, u128{1} << shift)};
  }
  if (q < 0 && q >= -30 && binary_shift >= 0) {
    // m * 2^binary_shift / 5^-q
    const u128 numerator = u128{m} << binary_shift;
    const u128 divisor = pow5(-q);
    const u128 quotient = numerator / divisor;
    return {static_cast<std::uint64_t>(quotient), compare_with_half((numerator - quotient * divisor) << 1, divisor)};
  }
  detail::big_unsigned numerator(m);
  detail::big_unsigned denominator(1);
  if (q >= 0) {
    numerator.multiply_pow5(q);
  } else {
    denominator.multiply_pow5(-q);
  }
  if (binary_shift >= 0) {
    numerator.shift_left(binary_shift);
  } else {
    denominator.shift_left(-binary_shift);
  }
  return detail::divide(numerator, denominator, 36);
}

// Requires a finite, positive magnitude.
nine_digits round_to_nine_digits(float magnitude) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
  const std::uint32_t biased = bits >> 23;
  const std::uint32_t fraction = bits & 0x7fffffu;
  const std::uint32_t m = biased == 0 ? fraction : fraction | 0x800000u;
  const int e2 = biased == 0 ? -149 : static_cast<int>(biased) - 150;

  // The value lies in [2^e, 2^(e+1)), so floor(log10) is floor(e * log10(2)) or one
  // more; 78913 / 2^18 is log10(2) closely enough for every exponent of a Real.
  const int e = e2 + std::bit_width(m) - 1;
  int exponent = (e * 78913) >> 18;
  detail::scaled_quotient scaled{};
  for (;;) {
    scaled = scale_exactly(m, e2, 8 - exponent);
    if (scaled.quotient >= 1000000000u) {
      ++exponent;
    } else if (scaled.quotient < 100000000u) {
      --exponent;
    } else {
      break;
    }
  }
  std::uint64_t digits = scaled.quotient;
  if (scaled.remainder == detail::half_order::above ||
      (scaled.remainder == detail::half_order::exact && (digits & 1) != 0)) {
    ++digits;
  }
  if (digits == 1000000000u) {
    digits = 100000000u;
    ++exponent;
  }
  return {static_cast<std::uint32_t>(digits), exponent};
}

// Writes text right-aligned in the first width characters of field, blanks before it.
void right_align(char* field, std::size_t width, const char* text, std::size_t length) {
  std::memset(field, ' ', width - length);
  std::memcpy(field + (width - length), text, length);
}

}  // namespace

void format_real_field(float x, char* field) noexcept {
  constexpr std::size_t fixed_width = 12;
  if (std::isnan(x)) {
    right_align(field, real_field_width, "NaN", 3);
    return;
  }
  const bool negative = std::signbit(x);
  const float magnitude = std::fabs(x);
  char text[real_field_width];
  std::size_t length = 0;
  if (negative) text[length++] = '-';

  if (std::isinf(x)) {
    std::memcpy(text + length, "Infinity", 8);
    right_align(field, real_field_width, text, length + 8);
    return;
  }
  if (magnitude == 0.0f) {
    std::memcpy(text + length, "0.00000000", 10);
    right_align(field, fixed_width, text, length + 10);
    std::memset(field + fixed_width, ' ', real_field_width - fixed_width);
    return;
  }

  const nine_digits rounded = round_to_nine_digits(magnitude);
  char digits[9];
  std::uint32_t rest = rounded.digits;
  for (int i = 8; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }

  if (magnitude >= 0.1f && magnitude < 1e9f) {
    // Nine significant digits never carry into a new decade here: the last Real
    // below each power of ten is further from it than half a unit of the ninth digit.
    const int integer_digits = rounded.exponent + 1;
    if (integer_digits == 0) text[length++] = '0';
    for (int i = 0; i < 9; ++i) {
      if (i == integer_digits) text[length++] = '.';
      text[length++] = digits[i];
    }
    if (integer_digits == 9) text[length++] = '.';
    right_align(field, fixed_width, text, length);
    std::memset(field + fixed_width, ' ', real_field_width - fixed_width);
    return;
  }

  text[length++] = digits[0];
  text[length++] = '.';
  std::memcpy(text + length, digits + 1, 8);
  length += 8;
  const int exponent = rounded.exponent;
  const int exponent_magnitude = exponent < 0 ? -exponent : exponent;
  text[length++] = 'E';
  text[length++] = exponent < 0 ? '-' : '+';
  text[length++] = static_cast<char>('0' + exponent_magnitude / 10);
  text[length++] = static_cast<char>('0' + exponent_magnitude % 10);
  right_align(field, real_field_width, text, length);
}

}  // namespace textrec
