// SPDX-License-Identifier: MIT
// The field writers: the 16 characters of a Real, from its nine correctly rounded
// digits, and the 25 of a double, from its seventeen.
#include "textrec/real_field.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "number/big_unsigned.h"
#include "number/binary_format.h"
#include "number/exact_scaling.h"
#include "number/power_of_five.h"
#include "number/record_text.h"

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
  const u128 power_of_5 = detail::exact_power_of_five(a);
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
    if (significand <= (u128{1} << 24))
      return static_cast<std::uint32_t>(static_cast<u128>(e + 149) * (1u << 23) + significand);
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

constexpr std::uint32_t bits_of_power_of_two(int e) {
  return e >= -126 ? static_cast<std::uint32_t>(e + 127) << 23 : 1u << (e + 149);
}

static_assert(threshold_bits(0) == 0x3f800000u && threshold_bits(-1) == 0x3dcccccdu &&
              threshold_bits(9) == 0x4e6e6b28u);

// What the scaling of a Real in the binade [2^e, 2^(e+1)) needs, found with one load:
// with 10^k <= 2^e < 10^(k+1), the binade is shorter than a decade
// (2^(e+1) < 2 * 10^(k+1) < 10^(k+2)), so the decade of a value in it is k, or k + 1 from the smallest Real at or above
// 10^(k+1) on; and for either the shift s of its significand (round_to_nine_digits),
// which depends on e and the decade alone.
struct binade {
  std::uint32_t threshold;  // the bits of the smallest Real >= 10^(k+1)
  std::int8_t decade;       // k
  std::uint8_t shift[2];    // s for the decades k and k + 1
};

constexpr int lowest_binade = -149;  // the smallest subnormal's
constexpr int highest_binade = 127;

// s = e2 + q + floor_log2_pow5(q) + 1 for a significand of 24 bits (e2 = e - 23)
// scaled by 10^q, q = 8 - decade.
constexpr int significand_shift(int e, int decade) {
  const int q = 8 - decade;
  return e - 23 + q + detail::floor_log2_pow5(q) + 1;
}

constexpr auto binades = [] {
  std::array<binade, highest_binade - lowest_binade + 1> table{};
  for (int e = lowest_binade; e <= highest_binade; ++e) {
    int k = lowest_power_of_ten;
    while (threshold_bits(k + 1) <= bits_of_power_of_two(e)) ++k;
    binade& entry = table[static_cast<std::size_t>(e - lowest_binade)];
    entry.threshold = threshold_bits(k + 1);
    entry.decade = static_cast<std::int8_t>(k);
    entry.shift[0] = static_cast<std::uint8_t>(significand_shift(e, k));
    entry.shift[1] = static_cast<std::uint8_t>(significand_shift(e, k + 1));
  }
  return table;
}();

// Every binade lies within two decades, and the shift of each decade that occurs in
// it is within the bounds the derivation in round_to_nine_digits gives, 3 to 7.
constexpr bool binades_hold() {
  for (int e = lowest_binade; e <= highest_binade; ++e) {
    const binade& entry = binades[static_cast<std::size_t>(e - lowest_binade)];
    const std::uint32_t end_of_binade = e < highest_binade ? bits_of_power_of_two(e + 1) : 0x7f800000u;
    // (no Real reaches 10^39, the decade after the last one's)
    if (entry.decade + 2 <= highest_power_of_ten && end_of_binade > threshold_bits(entry.decade + 2)) return false;
    const bool reaches_next_decade = entry.threshold < end_of_binade;
    for (int above = 0; above <= (reaches_next_decade ? 1 : 0); ++above) {
      const int shift = significand_shift(e, entry.decade + above);
      if (shift < 3 || shift > 7 || shift != entry.shift[above]) return false;
    }
  }
  return true;
}
static_assert(binades_hold());

// ---- Nine digits -----------------------------------------------------------------------

// The nine digits of the finite, positive magnitude v with the given bits, given as
// v = m * 2^e2 with 2^23 <= m < 2^24 and e2 = e - 23, in the binade [2^e, 2^(e+1)).
//
// With v in the decade [10^d, 10^(d+1)) and q = 8 - d, the digits are
// v * 10^q = m * 5^q * 2^(e2 + q) rounded to an integer, which lies in [10^8, 10^9).
// The table gives 5^q = (P + delta) * 2^g with P = high, 2^63 <= P < 2^64,
// g = floor_log2_pow5(q) - 63 and 0 <= delta < 1 (delta = 0 exactly when low = 0,
// i.e. 0 <= q <= 27). Then
//   v * 10^q * 2^t = m * P + m * delta   with t = -(e2 + q + g),
// so the integer X = m * P falls short of the exact scaled value by less than m, and
// one unit of the ninth digit is 2^t. As m * 2^63 <= X < m * 2^64 and
// 2^26 < digits < 2^30, m * 2^33 < 2^t < m * 2^38: s = 64 - t lies in [3, 7] and
// m' = m * 2^s in (2^26, 2^31); s depends on the binade and the decade alone.
// Multiplying m' by P instead puts the unit at 2^64, with no shift of the product: its
// high word is the truncated digits, its low word F their fraction scaled by 2^64,
// short of the exact one by less than m'. With H = 2^63:
//   F > H          the exact fraction is above one half too (or the exact value is an
//                  integer higher, with a small fraction): round up either way;
//   F + m' <= H    the exact fraction is below one half: round down;
//   otherwise      undecided, and the exact path decides.
// No exact tie can arise when delta > 0: for q < 0 a tie means v = 10^-q * (n + 1/2),
// whose factor 2 has the exponent -q - 1 = d - 9 exactly, while v >= 10^9 has at most
// 24 significant bits and so a factor 2 of at least 2^(3.32 d - 24); both hold only for
// d <= 6, contradicting d >= 9. For q > 27 the value is below 10^-19 < 2^-63, so
// v * 10^q is an odd number times 2^j with j < -63 + q <= -10, never a half-integer.
// So every exact tie lies where delta = 0 and the product is exact, and the undecided
// case needs a fraction within 2^-33 of a unit from one half: no Real falls in it (a
// scan of all of them), the exact path stands there for the proof's sake.
[[gnu::always_inline]] inline nine_digits round_to_nine_digits(std::uint32_t bits, std::uint32_t m, int e) {
  const int e2 = e - 23;
  const binade& entry = binades[static_cast<std::uint32_t>(e - lowest_binade)];
  const std::uint32_t above = bits >= entry.threshold ? 1 : 0;
  int exponent = entry.decade + static_cast<int>(above);
  const int q = 8 - exponent;

  const detail::power_of_five& power = detail::power_of_five_for(q);
  const int s = entry.shift[above];  // 64 - t
  const std::uint64_t scaled_m = std::uint64_t{m} << s;
  const u128 product = u128{scaled_m} * power.high;
  std::uint64_t digits = static_cast<std::uint64_t>(product >> 64);
  const auto below_unit = static_cast<std::uint64_t>(product);
  constexpr std::uint64_t half = std::uint64_t{1} << 63;
  // Rounds up above one half, and at exactly one half (an exact tie where the product
  // is exact) to even; the comparison with half - 1 for odd digits makes that one
  // compare, with no branch on data that goes either way.
  bool round_up = below_unit > half - (digits & 1);
  // Undecided: half - error < F <= half, with the product's error below m' where
  // delta > 0 and none where it is 0; one unsigned compare (F above half wraps to a
  // large difference). A tie where delta > 0 falls in here too. The error bound is
  // chosen, not branched on: whether delta is 0 goes either way in a typical table.
  const std::uint64_t error_bound = scaled_m & (0 - std::uint64_t{power.low != 0});
  if (half - below_unit < error_bound) [[unlikely]] {
    const detail::scaled_quotient scaled = detail::scale_exactly(m, e2, q);
    digits = scaled.quotient;
    round_up = scaled.remainder == detail::half_order::above ||
               (scaled.remainder == detail::half_order::exact && (digits & 1) != 0);
  }
  digits += round_up ? 1 : 0;
  // Rounding up from 999999999.5 or more carries into the next decade.
  if (digits == 1000000000u) [[unlikely]] {
    digits = 100000000u;
    ++exponent;
  }
  return {static_cast<std::uint32_t>(digits), exponent};
}

// ---- The field -------------------------------------------------------------------------

// floor(x * multiplier / 2^shift) is floor(x / divisor) for every x < limit when
// multiplier * divisor = 2^shift + excess with 0 <= excess and
// (limit - 1) * excess < 2^shift: for x = a * divisor + r with r < divisor,
//   x * multiplier / 2^shift = a + (r + x * excess / 2^shift) / divisor,
// and r + x * excess / 2^shift < (divisor - 1) + 1.
constexpr bool reciprocal_divides(std::uint64_t multiplier, int shift, std::uint64_t divisor, std::uint64_t limit) {
  const std::uint64_t power = std::uint64_t{1} << shift;
  return multiplier * divisor >= power && (limit - 1) * (multiplier * divisor - power) < power;
}

// The last eight decimal digits of the nine in `digits`, whose first is `first_digit`,
// as characters, the first in the lowest byte, all in registers: two halves of four
// digits in the 32-bit lanes of one word (the divisions by 10^4 and 10^8 are both taken
// from `digits`, side by side), then four pairs in its 16-bit lanes, then the eight
// digits in its bytes. Each step divides every lane at once by a multiply with a
// reciprocal, then forms quotient q and remainder r of lane x = d * q + r in one
// multiply too: x * 2^w - q * (d * 2^w - 1) = r * 2^w + q, with q in the lower half
// of the lane as the first digits come first. A lane never reaches the next one: its
// products stay below 10^4 * 10486 < 2^27 in 32 bits and 100 * 103 < 2^14 in 16, and
// r * 2^w + q is a lane's value.
[[gnu::always_inline]] inline std::uint64_t eight_digits(std::uint32_t digits, std::uint32_t first_digit) {
  const std::uint32_t leading_five = digits / 10000;
  const std::uint64_t halves =
      (std::uint64_t{digits} << 32) - std::uint64_t{leading_five} * ((10000ull << 32) - 1) - first_digit * 10000;
  static_assert(reciprocal_divides(10486, 20, 100, 10000));
  const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007f0000007fu;
  const std::uint64_t pairs = (halves << 16) - hundreds * ((100 << 16) - 1);
  static_assert(reciprocal_divides(103, 10, 10, 100));
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000f000f000f000fu;
  return (pairs << 8) - tens * ((10 << 8) - 1) + 0x3030303030303030u;
}

// How the nine digits are laid out when the point follows the first n of them, n from
// 0 to 9. Unplaced, the two leading characters are followed by the digits in bytes
// 2 to 10 of the field; the bytes from the point's place p = n + 2 on move up one, and
// the point takes byte p. keep_* are the bytes below p in the low and the high word.
struct point_layout {
  std::uint64_t keep_low;
  std::uint64_t keep_high;
  std::uint64_t point_low;
  std::uint64_t point_high;
  std::uint64_t lead;  // the leading characters but the sign: " s" for n >= 1, "s0" for n = 0
  int sign_shift;
};

constexpr std::uint64_t blank = ' ';

constexpr std::array<point_layout, 10> point_layouts = [] {
  std::array<point_layout, 10> layouts{};
  for (std::size_t n = 0; n < layouts.size(); ++n) {
    const std::size_t p = n + 2;
    point_layout& layout = layouts[n];
    layout.keep_low = p >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * p)) - 1;
    layout.keep_high = p <= 8 ? 0 : (std::uint64_t{1} << (8 * (p - 8))) - 1;
    layout.point_low = p < 8 ? std::uint64_t{'.'} << (8 * p) : 0;
    layout.point_high = p >= 8 ? std::uint64_t{'.'} << (8 * (p - 8)) : 0;
    layout.lead = n == 0 ? std::uint64_t{'0'} << 8 : blank;
    layout.sign_shift = n == 0 ? 0 : 8;
  }
  return layouts;
}();

// "E+nn" or "E-nn" for each decade a Real can have, as the last four characters.
constexpr auto exponent_texts = [] {
  std::array<std::uint32_t, highest_power_of_ten - lowest_power_of_ten + 1> texts{};
  for (int n = lowest_power_of_ten; n <= highest_power_of_ten; ++n) {
    const int magnitude = n < 0 ? -n : n;
    texts[static_cast<std::size_t>(n - lowest_power_of_ten)] =
        'E' | static_cast<std::uint32_t>(n < 0 ? '-' : '+') << 8 |
        static_cast<std::uint32_t>('0' + magnitude / 10) << 16 | static_cast<std::uint32_t>('0' + magnitude % 10) << 24;
  }
  return texts;
}();

// Stores the sixteen characters held in low (the first eight, the first in its lowest
// byte) and high.
void store_field(char* field, std::uint64_t low, std::uint64_t high) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(field, &low, sizeof low);
    std::memcpy(field + sizeof low, &high, sizeof high);
  } else {
    for (std::size_t i = 0; i < 8; ++i) {
      field[i] = static_cast<char>(low >> (8 * i));
      field[8 + i] = static_cast<char>(high >> (8 * i));
    }
  }
}

struct field_text {
  std::uint64_t low;
  std::uint64_t high;
};

constexpr field_text text_of(const char (&text)[real_field_width + 1]) {
  field_text packed{0, 0};
  for (std::size_t i = 8; i-- > 0;) {
    packed.low = (packed.low << 8) | static_cast<unsigned char>(text[i]);
    packed.high = (packed.high << 8) | static_cast<unsigned char>(text[8 + i]);
  }
  return packed;
}

void store_field(char* field, field_text text) { store_field(field, text.low, text.high); }

constexpr std::uint32_t bits_of_tenth = threshold_bits(-1);   // 0.1f, just above 1/10
constexpr std::uint32_t bits_of_billion = threshold_bits(9);  // 1e9f, exactly 10^9

// format_real_field, inlined where the writer formats a whole record.
[[gnu::always_inline]] inline void format_field(float x, char* field) noexcept {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t magnitude = bits & 0x7fffffffu;
  // The significand m of 24 bits and the binade e: magnitude = m * 2^(e - 23).
  std::uint32_t m = (magnitude & 0x7fffffu) | 0x800000u;
  int e = static_cast<int>(magnitude >> 23) - 127;
  // One compare sets apart zeros, subnormals, infinities and NaN.
  if (magnitude - 0x800000u >= 0x7f000000u) [[unlikely]] {
    if (magnitude >= 0x7f800000u) {
      if (magnitude > 0x7f800000u) {
        store_field(field, text_of("             NaN"));
      } else {
        store_field(field, bits != magnitude ? text_of("       -Infinity") : text_of("        Infinity"));
      }
      return;
    }
    if (magnitude == 0) {
      store_field(field, bits != magnitude ? text_of(" -0.00000000    ") : text_of("  0.00000000    "));
      return;
    }
    // A subnormal's significand, shifted up to 24 bits.
    const auto width = static_cast<int>(std::bit_width(magnitude));
    m = magnitude << (24 - width);
    e = width - 150;
  }

  const nine_digits rounded = round_to_nine_digits(magnitude, m, e);
  const std::uint32_t first_digit = rounded.digits / 100000000u;
  const std::uint64_t other_digits = eight_digits(rounded.digits, first_digit);
  // ' ' or '-' computed, not chosen: the sign of a typical table's values goes either way.
  const std::uint64_t sign = blank + (bits >> 31) * std::uint64_t{'-' - ' '};

  // The exponent layout " sd.ddddddddE±nn" is the fixed one with the point after one
  // digit and "E±nn" in place of the four trailing blanks, so one layout serves both,
  // and the choice is of two operands, not of two fields.
  //
  // Fixed: nine significant digits never carry into a new decade here, since the last
  // Real below each power of ten is further from it than half a unit of the ninth
  // digit, so the point follows the first exponent + 1 digits (0 to 9) of them.
  // The choice is made with a mask: it goes either way in a typical table.
  const std::uint32_t fixed =
      0u - static_cast<std::uint32_t>(magnitude >= bits_of_tenth && magnitude < bits_of_billion);
  const std::uint32_t exponent_text = exponent_texts[static_cast<std::size_t>(rounded.exponent - lowest_power_of_ten)];
  const std::uint32_t integer_digits = 1 + (static_cast<std::uint32_t>(rounded.exponent) & fixed);
  const std::uint64_t tail = (exponent_text & ~fixed) | (0x20202020u & fixed);
  const point_layout& layout = point_layouts[integer_digits];

  const std::uint64_t unplaced_low =
      layout.lead | sign << layout.sign_shift | std::uint64_t{'0' + first_digit} << 16 | other_digits << 24;
  const std::uint64_t unplaced_high = other_digits >> 40;
  const std::uint64_t moved_low = unplaced_low & ~layout.keep_low;
  const std::uint64_t low = (unplaced_low & layout.keep_low) | moved_low << 8 | layout.point_low;
  const std::uint64_t high = (unplaced_high & layout.keep_high) | (unplaced_high & ~layout.keep_high) << 8 |
                             moved_low >> 56 | layout.point_high | tail << 32;
  store_field(field, low, high);
}

// ---- The double field --------------------------------------------------------------
//
// The same layout widened: a blank, the sign's place, seventeen digits and the point,
// and "E±nnn" or five blanks; fixed notation from the double nearest 0.1 up to 10^17.

constexpr int lowest_double_power_of_ten = -324;  // the smallest subnormal's decade
constexpr int highest_double_power_of_ten = 309;  // no double reaches it

// The bits of the smallest double >= 10^n, from the table's 5^n = T * 2^(f - 127) with
// f = floor_log2_pow5(n): with 2^E <= 10^n < 2^(E+1), E = n + f, and the unit u of the
// doubles there (2^(E - 52), or 2^-1074 among the subnormals), the significand is
// ceil(10^n / 2^u) = ceil(T_exact / 2^d), d = 127 - f - n + u (75 for a normal).
// With an exact entry that is T's bits from d up, plus one if any below d is set; with
// an inexact one T - 1 < T_exact < T, which gives the same: if T's bits below d are all
// clear, T_exact lies just below a multiple of 2^d, and if not, just below T, still
// above that multiple.
constexpr std::uint64_t bits_of_smallest_double_at_least_power_of_ten(int n) {
  const int f = detail::floor_log2_pow5(n);
  const int binary_exponent = n + f;
  if (binary_exponent > 1023) return detail::infinity_bits<double>;
  const int unit = binary_exponent - 52 > -1074 ? binary_exponent - 52 : -1074;
  const detail::power_of_five& power =
      detail::generated_powers_of_five.powers[static_cast<std::size_t>(n - detail::smallest_power_of_five)];
  const u128 t = u128{power.high} << 64 | power.low;
  const int dropped = 127 - f - n + unit;  // 128 or more only below the smallest subnormal
  if (dropped >= 128) return 1;
  const bool rest = (t & ((u128{1} << dropped) - 1)) != 0;
  return detail::bits_of<double>(static_cast<std::uint64_t>(t >> dropped) + (rest ? 1 : 0), unit);
}

constexpr auto smallest_doubles_at_least_powers_of_ten = [] {
  std::array<std::uint64_t, highest_double_power_of_ten - lowest_double_power_of_ten + 1> bits{};
  for (int n = lowest_double_power_of_ten; n <= highest_double_power_of_ten; ++n) {
    bits[static_cast<std::size_t>(n - lowest_double_power_of_ten)] = bits_of_smallest_double_at_least_power_of_ten(n);
  }
  return bits;
}();

constexpr std::uint64_t double_threshold_bits(int n) {
  return smallest_doubles_at_least_powers_of_ten[static_cast<std::size_t>(n - lowest_double_power_of_ten)];
}

static_assert(double_threshold_bits(0) == 0x3ff0000000000000u && double_threshold_bits(-1) == 0x3fb999999999999au &&
              double_threshold_bits(17) == 0x4376345785d8a000u && double_threshold_bits(-324) == 1 &&
              double_threshold_bits(309) == detail::infinity_bits<double>);

// The decade of 2^e, floor(e * log10(2)), for every binade of the doubles (checked below).
constexpr int decade_of_binade(int e) { return (e * 78913) >> 18; }

// s = e2 + q + floor_log2_pow5(q) + 1 for a significand of 53 bits (e2 = e - 52) scaled
// by 10^q, q = 16 - decade.
constexpr int double_significand_shift(int e, int decade) {
  const int q = 16 - decade;
  return e - 52 + q + detail::floor_log2_pow5(q) + 1;
}

constexpr std::uint64_t bits_of_double_power_of_two(int e) {
  return e >= -1022 ? static_cast<std::uint64_t>(e + 1023) << 52 : std::uint64_t{1} << (e + 1074);
}

// In every binade [2^e, 2^(e+1)) the decade is k = decade_of_binade(e) or k + 1 (from
// the threshold of 10^(k+1) on), and the shift of each decade that occurs lies within
// the bounds of the derivation in round_to_seventeen_digits, 1 to 5.
constexpr bool double_binades_hold() {
  for (int e = -1074; e <= 1023; ++e) {
    const int k = decade_of_binade(e);
    const std::uint64_t start = bits_of_double_power_of_two(e);
    const std::uint64_t end = e < 1023 ? bits_of_double_power_of_two(e + 1) : detail::infinity_bits<double>;
    if (double_threshold_bits(k) > start || end > double_threshold_bits(k + 2)) return false;
    const bool reaches_next_decade = double_threshold_bits(k + 1) < end;
    for (int above = 0; above <= (reaches_next_decade ? 1 : 0); ++above) {
      const int shift = double_significand_shift(e, k + above);
      if (shift < 1 || shift > 5) return false;
    }
  }
  return true;
}
static_assert(double_binades_hold());

struct seventeen_digits {
  std::uint64_t digits;  // 10^16 <= digits < 10^17
  int exponent;          // floor(log10) of the rounded value
};

// The seventeen digits of the finite, positive magnitude v with the given bits, given
// as v = m * 2^e2 with 2^52 <= m < 2^53 and e2 = e - 52, in the binade [2^e, 2^(e+1)).
//
// With v in the decade [10^d, 10^(d+1)) and q = 16 - d, the digits are v * 10^q rounded
// to an integer, in [10^16, 10^17). The table gives 5^q = T_exact * 2^(f - 127),
// f = floor_log2_pow5(q), 2^127 <= T < 2^128, T = T_exact for 0 <= q <= 55 and
// T - 1 < T_exact < T otherwise. With m' = m * 2^s, s = e2 + q + f + 1,
//   v * 10^q * 2^128 = m' * T_exact,
// so the 192-bit product P = m' * T has the truncated digits in its top 64 bits and
// their fraction, scaled by 2^128, in the low 128 bits F. As the digits lie in
// (2^53, 2^57) and T in [2^127, 2^128), m' lies in (2^53, 2^58) and s in [1, 5]
// (double_binades_hold checks it for every binade). With an inexact entry the exact
// product is P - delta, 0 < delta < m' < 2^58, so with H = 2^127:
//   F > H + m'      the exact fraction is above one half: round up;
//   F < H           the exact fraction is below one half (or the exact value is just
//                   below the integer above, with a fraction near one): keep the digits;
//   otherwise       undecided, and the exact path decides.
// With an exact entry F is the exact fraction, and F = H an exact tie, rounded to even
// (ties are common there: a double in [2^50, 2^51) has two fraction bits, and its
// seventeenth digit is its first decimal). No tie arises with an inexact entry: for q < 0 a tie means
// v = (2n + 1) * 5^-q * 2^(-q - 1), so v's lowest set bit is 2^(d - 17), while v >= 10^17
// has 53 significant bits and so no set bit below 2^(3.32 d - 53): both hold only for
// d <= 15. For q > 55, v < 10^-39 and v * 10^q is an odd number times 2^j with
// j <= e2 + q < -70. The undecided case asks F within 2^-70 of a unit from one half.
[[gnu::always_inline]] inline seventeen_digits round_to_seventeen_digits(std::uint64_t bits, std::uint64_t m, int e) {
  const int k = decade_of_binade(e);
  const int above = bits >= double_threshold_bits(k + 1) ? 1 : 0;
  int exponent = k + above;
  const int q = 16 - exponent;
  const detail::power_of_five& power = detail::power_of_five_for(q);
  const std::uint64_t scaled_m = m << double_significand_shift(e, exponent);
  const u128 high_product = u128{scaled_m} * power.high;
  const u128 low_product = u128{scaled_m} * power.low;
  const u128 middle_sum = u128{static_cast<std::uint64_t>(high_product)} + (low_product >> 64);
  std::uint64_t digits = static_cast<std::uint64_t>(high_product >> 64) + static_cast<std::uint64_t>(middle_sum >> 64);
  const auto middle = static_cast<std::uint64_t>(middle_sum);
  const auto low = static_cast<std::uint64_t>(low_product);
  constexpr std::uint64_t half = std::uint64_t{1} << 63;
  // F >= H, which decides unless F lies within 2^64 of H (the middle word is H's).
  bool round_up = middle >= half;
  if (middle == half) [[unlikely]] {
    if (detail::is_exact_power_of_five(q)) {
      round_up = low != 0 || (digits & 1) != 0;  // above one half, or an exact tie to even
    } else if (low <= scaled_m) {
      const detail::scaled_quotient scaled = detail::scale_double_exactly(m, e - 52, q);
      digits = scaled.quotient;
      round_up = scaled.remainder == detail::half_order::above ||
                 (scaled.remainder == detail::half_order::exact && (digits & 1) != 0);
    }
  }
  digits += round_up ? 1 : 0;
  // Rounding up from 99999999999999999.5 or more carries into the next decade.
  if (digits == 100000000000000000u) [[unlikely]] {
    digits = 10000000000000000u;
    ++exponent;
  }
  return {digits, exponent};
}

// How the seventeen digits are laid out when the point follows the first n of them,
// n from 0 to 17: as for the single field, over three words (bytes 0 to 23; the
// field's last byte is the exponent's last digit or a blank).
struct double_point_layout {
  std::uint64_t keep[3];
  std::uint64_t point[3];
  std::uint64_t lead;
  int sign_shift;
};

constexpr std::array<double_point_layout, 18> double_point_layouts = [] {
  std::array<double_point_layout, 18> layouts{};
  for (std::size_t n = 0; n < layouts.size(); ++n) {
    const std::size_t p = n + 2;
    double_point_layout& layout = layouts[n];
    for (std::size_t word = 0; word < 3; ++word) {
      const std::size_t below = p > 8 * word ? p - 8 * word : 0;  // bytes of this word below p
      layout.keep[word] = below >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * below)) - 1;
      layout.point[word] = below < 8 && p >= 8 * word ? std::uint64_t{'.'} << (8 * below) : 0;
    }
    layout.lead = n == 0 ? std::uint64_t{'0'} << 8 : blank;
    layout.sign_shift = n == 0 ? 0 : 8;
  }
  return layouts;
}();

// "E+nnn" or "E-nnn" for each decade a double can have, the first in the lowest byte.
constexpr auto double_exponent_texts = [] {
  std::array<std::uint64_t, highest_double_power_of_ten - lowest_double_power_of_ten + 1> texts{};
  for (int n = lowest_double_power_of_ten; n <= highest_double_power_of_ten; ++n) {
    const int magnitude = n < 0 ? -n : n;
    texts[static_cast<std::size_t>(n - lowest_double_power_of_ten)] =
        'E' | static_cast<std::uint64_t>(n < 0 ? '-' : '+') << 8 |
        static_cast<std::uint64_t>('0' + magnitude / 100) << 16 |
        static_cast<std::uint64_t>('0' + magnitude / 10 % 10) << 24 |
        static_cast<std::uint64_t>('0' + magnitude % 10) << 32;
  }
  return texts;
}();

void store_double_field(char* field, std::uint64_t first, std::uint64_t second, std::uint64_t third, char last) {
  store_field(field, first, second);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(field + 16, &third, sizeof third);
  } else {
    for (std::size_t i = 0; i < 8; ++i) field[16 + i] = static_cast<char>(third >> (8 * i));
  }
  field[24] = last;
}

void store_double_text(char* field, const char (&text)[double_field_width + 1]) {
  std::memcpy(field, text, double_field_width);
}

constexpr std::uint64_t bits_of_double_tenth = double_threshold_bits(-1);
constexpr std::uint64_t bits_of_double_fixed_limit = double_threshold_bits(17);

[[gnu::always_inline]] inline void format_double(double x, char* field) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t magnitude = bits & ~detail::sign_bit<double>;
  constexpr std::uint64_t leading_bit = std::uint64_t{1} << 52;
  std::uint64_t m = (magnitude & (leading_bit - 1)) | leading_bit;
  int e = static_cast<int>(magnitude >> 52) - 1023;
  // One compare sets apart zeros, subnormals, infinities and NaN.
  if (magnitude - leading_bit >= detail::infinity_bits<double> - leading_bit) [[unlikely]] {
    if (magnitude >= detail::infinity_bits<double>) {
      if (magnitude > detail::infinity_bits<double>) {
        store_double_text(field, "                      NaN");
      } else {
        store_double_text(field, bits != magnitude ? "                -Infinity" : "                 Infinity");
      }
      return;
    }
    if (magnitude == 0) {
      store_double_text(field, bits != magnitude ? " -0.0000000000000000     " : "  0.0000000000000000     ");
      return;
    }
    const auto width = static_cast<int>(std::bit_width(magnitude));
    m = magnitude << (53 - width);
    e = width - 1075;
  }

  const seventeen_digits rounded = round_to_seventeen_digits(magnitude, m, e);
  const std::uint64_t first_digit = rounded.digits / 10000000000000000u;
  const std::uint64_t other_digits = rounded.digits - first_digit * 10000000000000000u;
  const auto upper_eight = static_cast<std::uint32_t>(other_digits / 100000000u);
  const auto lower_eight = static_cast<std::uint32_t>(other_digits - std::uint64_t{upper_eight} * 100000000u);
  const std::uint64_t upper_text = eight_digits(upper_eight, 0);
  const std::uint64_t lower_text = eight_digits(lower_eight, 0);
  const std::uint64_t sign = blank + (bits >> 63) * std::uint64_t{'-' - ' '};

  const std::uint64_t fixed =
      0u - static_cast<std::uint64_t>(magnitude >= bits_of_double_tenth && magnitude < bits_of_double_fixed_limit);
  const std::uint64_t exponent_text =
      double_exponent_texts[static_cast<std::size_t>(rounded.exponent - lowest_double_power_of_ten)];
  const std::uint64_t integer_digits = 1 + (static_cast<std::uint64_t>(rounded.exponent) & fixed);
  const std::uint64_t tail = (exponent_text & ~fixed) | (0x2020202020u & fixed);
  const double_point_layout& layout = double_point_layouts[integer_digits];

  const std::uint64_t unplaced[3] = {
      layout.lead | sign << layout.sign_shift | ('0' + first_digit) << 16 | upper_text << 24,
      upper_text >> 40 | lower_text << 24, lower_text >> 40};
  std::uint64_t placed[3];
  std::uint64_t carried = 0;  // the byte each word moves into the next
  for (std::size_t word = 0; word < 3; ++word) {
    const std::uint64_t moved = unplaced[word] & ~layout.keep[word];
    placed[word] = (unplaced[word] & layout.keep[word]) | moved << 8 | carried | layout.point[word];
    carried = moved >> 56;
  }
  store_double_field(field, placed[0], placed[1], placed[2] | tail << 32, static_cast<char>(tail >> 32));
}

}  // namespace

void format_real_field(float x, char* field) noexcept { format_field(x, field); }

void format_double_field(double x, char* field) noexcept { format_double(x, field); }

void detail::format_record_text(std::span<const float> values, char* out) noexcept {
  for (const float value : values) {
    *out = ' ';
    format_field(value, out + 1);
    out += 1 + real_field_width;
  }
  *out = '\n';
}

void detail::format_record_text(std::span<const double> values, char* out) noexcept {
  for (const double value : values) {
    *out = ' ';
    format_double(value, out + 1);
    out += 1 + double_field_width;
  }
  *out = '\n';
}

}  // namespace textrec
