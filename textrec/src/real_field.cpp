#include "textrec/real_field.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "big_unsigned.h"
#include "power_of_five.h"

namespace textrec {
namespace {

using detail::u128;

// The nine significant digits of a magnitude: value ~ digits * 10^(exponent - 8).
struct nine_digits {
  std::uint32_t digits;  // 10^8 <= digits < 10^9
  int exponent;          // floor(log10) of the rounded value
};

// ---- The decade of a Real ----------------------------------------------------------

// The bits of the smallest Real >= 10^n: for positive Reals the order of the bits is
// the order of the values, so comparing with it decides v >= 10^n exactly. Found by
// trying each binary exponent E from the smallest: the first E at which the ceiling of
// 10^n / 2^E has at most 24 bits gives the Real (a significand of exactly 2^24 is the
// next binade's 2^23, which the bit formula below carries by itself).
constexpr std::uint32_t bits_of_smallest_real_at_least_power_of_ten(int n) {
  const int a = n < 0 ? -n : n;
  u128 power_of_5 = 1;
  for (int i = 0; i < a; ++i) power_of_5 *= 5;
  for (int e = -149; e <= 127; ++e) {
    u128 significand = 0;  // ceil(10^n / 2^e), or 0 when it is far beyond 2^24
    if (n >= 0) {
      const int shift = n - e;  // 10^n / 2^e = 5^n * 2^shift
      if (shift >= 0) {
        if (detail::bit_width(power_of_5) + shift > 25) continue;
        significand = power_of_5 << shift;
      } else {
        significand = -shift >= 128 ? 1 : (power_of_5 + (u128{1} << -shift) - 1) >> -shift;
      }
    } else {
      const int shift = -a - e;  // 10^-a / 2^e = 2^shift / 5^a
      if (shift > 126) continue;
      significand = shift < 0 ? 1 : ((u128{1} << shift) + power_of_5 - 1) / power_of_5;
    }
    if (significand <= (u128{1} << 24)) return static_cast<std::uint32_t>(static_cast<u128>(e + 149) * (1u << 23) + significand);
  }
  return 0x7f800000u;  // no finite Real reaches 10^n
}

constexpr int lowest_power_of_ten = -45;
constexpr int highest_power_of_ten = 39;

constexpr auto smallest_reals_at_least_powers_of_ten = [] {
  std::array<std::uint32_t, highest_power_of_ten - lowest_power_of_ten + 1> bits{};
  for (int n = lowest_power_of_ten; n <= highest_power_of_ten; ++n) {
    bits[static_cast<std::size_t>(n - lowest_power_of_ten)] = bits_of_smallest_real_at_least_power_of_ten(n);
  }
  return bits;
}();

constexpr std::uint32_t threshold_bits(int n) {
  return smallest_reals_at_least_powers_of_ten[static_cast<std::size_t>(n - lowest_power_of_ten)];
}

// floor(log10(2^e)), 78913 / 2^18 being log10(2) closely enough for these exponents.
constexpr int floor_log10_pow2(int e) { return (e * 78913) >> 18; }

constexpr std::uint32_t bits_of_power_of_two(int e) {
  return e >= -126 ? static_cast<std::uint32_t>(e + 127) << 23 : 1u << (e + 149);
}

// The formula is exact for every binary exponent of a Real: 10^k <= 2^e < 10^(k+1).
constexpr bool decade_formula_holds() {
  for (int e = -149; e <= 127; ++e) {
    const int k = floor_log10_pow2(e);
    if (bits_of_power_of_two(e) < threshold_bits(k) || bits_of_power_of_two(e) >= threshold_bits(k + 1)) return false;
  }
  return true;
}
static_assert(decade_formula_holds());
static_assert(threshold_bits(0) == 0x3f800000u && threshold_bits(-1) == 0x3dcccccdu && threshold_bits(9) == 0x4e6e6b28u);

// ---- The exact path ------------------------------------------------------------------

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

// ---- Nine digits -----------------------------------------------------------------------

// Requires the bits of a finite, positive magnitude.
//
// With v = m * 2^e2 in the decade [10^d, 10^(d+1)) and q = 8 - d, the digits are
// v * 10^q = m * 5^q * 2^(e2 + q) rounded to an integer, which lies in [10^8, 10^9).
// The table gives 5^q = (P + delta) * 2^g with P = high, 2^63 <= P < 2^64,
// g = floor_log2_pow5(q) - 63 and 0 <= delta < 1 (delta = 0 exactly when low = 0,
// i.e. 0 <= q <= 27). Then
//   v * 10^q * 2^t = m * P + m * delta   with t = -(e2 + q + g),
// so the integer X = m * P, below 2^88, falls short of the exact scaled value by less
// than m, while one unit of the ninth digit is 2^t > m * 2^33 (X >= m * 2^63 and the
// digits are below 2^30). With F the t bits of X below the unit and H = 2^(t-1):
//   F > H          the exact fraction is above one half too (or the exact value is an
//                  integer higher, with a small fraction): round up either way;
//   F + m <= H     the exact fraction is below one half: round down;
//   otherwise      undecided, and the exact path decides.
// No exact tie can arise when delta > 0: for q < 0 a tie means v = 10^-q * (n + 1/2),
// whose factor 2 has the exponent -q - 1 = d - 9 exactly, while v >= 10^9 has at most
// 24 significant bits and so a factor 2 of at least 2^(3.32 d - 24); both hold only for
// d <= 6, contradicting d >= 9. For q > 27 the value is below 10^-19 < 2^-63, so
// v * 10^q is an odd number times 2^j with j < -63 + q <= -10, never a half-integer.
// So every exact tie lies where delta = 0 and the product is exact, and the undecided
// case needs a fraction within 2^-33 of a unit from one half: no Real falls in it (a
// scan of all of them), the exact path stands there for the proof's sake.
nine_digits round_to_nine_digits(std::uint32_t bits) {
  const std::uint32_t biased = bits >> 23;
  const std::uint32_t fraction = bits & 0x7fffffu;
  const std::uint32_t m = biased == 0 ? fraction : fraction | 0x800000u;
  const int e2 = biased == 0 ? -149 : static_cast<int>(biased) - 150;

  // v lies in [2^e, 2^(e+1)) and 10^k <= 2^e, so the decade is k or k + 1: k + 1
  // when v reaches the smallest Real at or above 10^(k+1).
  const int e = e2 + static_cast<int>(std::bit_width(m)) - 1;
  const int k = floor_log10_pow2(e);
  int exponent = k + (bits >= threshold_bits(k + 1) ? 1 : 0);
  const int q = 8 - exponent;

  const detail::power_of_five& power = detail::power_of_five_for(q);
  const int t = -(e2 + q + detail::floor_log2_pow5(q) - 63);
  // 0 < t < 64: X >= 2^63 exceeds the digits, and X < 2^88 is less than 2^64 times them.
  const u128 product = u128{m} * power.high;
  const auto product_high = static_cast<std::uint64_t>(product >> 64);
  const auto product_low = static_cast<std::uint64_t>(product);
  std::uint64_t digits = (product_high << (64 - t)) | (product_low >> t);
  const std::uint64_t below_unit = product_low & ((std::uint64_t{1} << t) - 1);
  const std::uint64_t half = std::uint64_t{1} << (t - 1);
  // Where the product is exact (power.low == 0) an exact tie rounds to even; elsewhere
  // below_unit == half lies in the undecided window, so the same rule serves both.
  bool round_up = below_unit > half || (below_unit == half && (digits & 1) != 0);
  if (power.low != 0 && below_unit <= half && below_unit + m > half) {
    const detail::scaled_quotient scaled = scale_exactly(m, e2, q);
    digits = scaled.quotient;
    round_up = scaled.remainder == detail::half_order::above ||
               (scaled.remainder == detail::half_order::exact && (digits & 1) != 0);
  }
  if (round_up) ++digits;
  // Rounding up from 999999999.5 or more carries into the next decade.
  if (digits == 1000000000u) {
    digits = 100000000u;
    ++exponent;
  }
  return {static_cast<std::uint32_t>(digits), exponent};
}

// ---- The field -------------------------------------------------------------------------

// The characters of every pair of digits "00" to "99", the first in the lower byte.
constexpr std::array<std::uint16_t, 100> digit_pairs = [] {
  std::array<std::uint16_t, 100> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
  return pairs;
}();

// The eight decimal digits of value < 10^8 as characters, the first in the lowest byte:
// two halves of four digits, each two pairs from the table.
std::uint64_t eight_digits(std::uint32_t value) {
  const std::uint32_t high = value / 10000;
  const std::uint32_t low = value % 10000;
  return std::uint64_t{digit_pairs[high / 100]} | std::uint64_t{digit_pairs[high % 100]} << 16 |
         std::uint64_t{digit_pairs[low / 100]} << 32 | std::uint64_t{digit_pairs[low % 100]} << 48;
}

// Stores the sixteen characters held in field_text, the first in its lowest byte.
void store_field(char* field, u128 field_text) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(field, &field_text, sizeof field_text);
  } else {
    for (std::size_t i = 0; i < real_field_width; ++i) field[i] = static_cast<char>(field_text >> (8 * i));
  }
}

constexpr u128 text_of(const char (&text)[real_field_width + 1]) {
  u128 packed = 0;
  for (std::size_t i = real_field_width; i-- > 0;) packed = (packed << 8) | static_cast<unsigned char>(text[i]);
  return packed;
}

constexpr std::uint64_t blank = ' ';
constexpr std::uint32_t bits_of_tenth = 0x3dcccccdu;        // 0.1f, just above 1/10
constexpr std::uint32_t bits_of_billion = 0x4e6e6b28u;      // 1e9f, exactly 10^9
static_assert(bits_of_tenth == threshold_bits(-1) && bits_of_billion == threshold_bits(9));

}  // namespace

void format_real_field(float x, char* field) noexcept {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t magnitude = bits & 0x7fffffffu;
  const bool negative = bits != magnitude;
  if (magnitude >= 0x7f800000u) {
    if (magnitude > 0x7f800000u) {
      store_field(field, text_of("             NaN"));
    } else {
      store_field(field, negative ? text_of("       -Infinity") : text_of("        Infinity"));
    }
    return;
  }
  if (magnitude == 0) {
    store_field(field, negative ? text_of(" -0.00000000    ") : text_of("  0.00000000    "));
    return;
  }

  const nine_digits rounded = round_to_nine_digits(magnitude);
  const std::uint32_t first_digit = rounded.digits / 100000000u;
  const std::uint64_t other_digits = eight_digits(rounded.digits % 100000000u);
  const std::uint64_t sign = negative ? '-' : blank;

  // Both layouts are formed and one is chosen, which costs less than a branch on the
  // mixed data of a typical table.
  //
  // Fixed: nine significant digits never carry into a new decade here, since the last
  // Real below each power of ten is further from it than half a unit of the ninth
  // digit. The nine digits with the point after the first `integer_digits` of them,
  // ten characters, follow two leading ones: blank and sign, or sign and "0" below 1.
  const int integer_digits = rounded.exponent + 1 > 0 ? rounded.exponent + 1 : 0;
  const u128 digits = ('0' + first_digit) | (u128{other_digits} << 8);
  const int point = 8 * (integer_digits < 9 ? integer_digits : 9);
  const u128 before_point = digits & ((u128{1} << point) - 1);
  const u128 with_point = before_point | (u128{'.'} << point) | ((digits >> point) << (point + 8));
  const std::uint64_t lead = integer_digits == 0 ? sign | std::uint64_t{'0'} << 8 : blank | sign << 8;
  const u128 fixed = lead | (with_point << 16) | (u128{0x20202020u} << 96);

  // Exponent: " sd.ddddddddE±nn".
  const int exponent = rounded.exponent;
  const auto exponent_magnitude = static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent);
  const std::uint64_t low = blank | sign << 8 | ('0' + first_digit) << 16 | std::uint64_t{'.'} << 24 | other_digits << 32;
  const std::uint64_t high = other_digits >> 32 | std::uint64_t{'E'} << 32 |
                             static_cast<std::uint64_t>(exponent < 0 ? '-' : '+') << 40 |
                             ('0' + exponent_magnitude / 10) << 48 | ('0' + exponent_magnitude % 10) << 56;
  const u128 scientific = low | u128{high} << 64;

  store_field(field, magnitude >= bits_of_tenth && magnitude < bits_of_billion ? fixed : scientific);
}

}  // namespace textrec
