#include "textrec/number_parse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "big_unsigned.h"
#include "power_of_five.h"

namespace textrec {
namespace {

using detail::u128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

bool is_nan_word(std::string_view text) {
  if (text.size() < 3 || !equals_ignoring_case(text.substr(0, 3), "nan")) return false;
  const std::string_view rest = text.substr(3);
  return rest.empty() || (rest.front() == '(' && rest.back() == ')' && rest.size() >= 2);
}

// Digits a 64-bit integer always holds.
constexpr int max_exact_digits = 19;
// A tie between two Reals has at most 113 significant digits, so 120 digits and
// a note of any non-zero digit after them decide every rounding exactly.
constexpr int max_slow_digits = 120;
// Saturating a written exponent keeps the arithmetic in range; any exponent that
// large gives an infinity or zero whatever the mantissa.
constexpr long exponent_limit = 100000000000000000;

constexpr std::uint32_t bits_of_infinity = 0x7f800000u;

// Exact conversion of the digits of mantissa (digits and at most one point) times
// 10^exponent: finds the binary exponent giving 24 significant bits (fewer for
// subnormals), divides exactly and rounds on the remainder. w * 10^q with w >= 1,
// its leading digits, only serves as the first guess of the binary exponent.
std::uint32_t convert_slowly(std::string_view mantissa, long exponent, std::uint64_t w, long q) {
  detail::big_unsigned digits;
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

  detail::scaled_quotient scaled{};
  for (;;) {
    detail::big_unsigned numerator = digits;
    detail::big_unsigned denominator(1);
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
    scaled = detail::divide(numerator, denominator, 26);
    if (scaled.quotient >= (std::uint64_t{1} << 24)) {
      ++e2;
    } else if (scaled.quotient < (std::uint64_t{1} << 23) && e2 > -149) {
      --e2;
    } else {
      break;
    }
  }
  std::uint64_t significand = scaled.quotient;
  const bool round_up = scaled.remainder == detail::half_order::above ||
                        (scaled.remainder == detail::half_order::exact && (sticky || (significand & 1) != 0));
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

constexpr std::uint32_t undecided = 0xffffffffu;

// The bits of the Real nearest w * 10^q (Eisel and Lemire's method, directly to 24
// bits), or `undecided`; when `truncated`, the bits of the Real nearest every value
// strictly between w * 10^q and (w + 1) * 10^q, or `undecided`. Requires
// 1 <= w < 2^64 and q within the table.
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
//   r = 1: the bound on L is the one above, so with q >= 0 (L = F, on or above the
//     midpoint B + U/2) or R >= 2^64 every value lies above the midpoint; and
//     H < B + U/2 + R + 2^(z + 128) < B + 3U/2, below the next midpoint (the unit
//     above B + U may double, which moves that midpoint further up): all round up.
//   r = 0: L > B - 2^64 lies above the midpoint below B (at least U/4 down), and
//     H < B + (rest_in_high + 1 + 2^z) * 2^128, below the midpoint B + U/2 whenever
//     rest_in_high + 2^z < 2^shift: all round down. Otherwise the interval may hold
//     the midpoint and the exact path decides.
// Overflow and the return of zero hold for the interval as for w alone: H < 2^192.
[[gnu::always_inline]] inline std::uint32_t convert_fast(std::uint64_t w, int q, bool truncated) {
  const int z = std::countl_zero(w);
  const std::uint64_t normalized = w << z;
  const detail::power_of_five& power = detail::power_of_five_for(q);
  const u128 upper_product = u128{normalized} * power.high;
  const u128 lower_product = u128{normalized} * power.low;
  const u128 middle_sum = static_cast<std::uint64_t>(upper_product) + (lower_product >> 64);
  const std::uint64_t high = static_cast<std::uint64_t>(upper_product >> 64) + static_cast<std::uint64_t>(middle_sum >> 64);
  const auto middle = static_cast<std::uint64_t>(middle_sum);
  const auto low = static_cast<std::uint64_t>(lower_product);

  const int top = static_cast<int>(high >> 63);
  int shift = 38 + top;  // bits of `high` below the significand and the rounding bit
  // The significand's unit is bit 128 + shift + 1 of F, worth 2^(that + g + q - z);
  // a normal Real with that unit has the biased exponent unit + 150.
  const int biased = 128 + shift + 1 + detail::floor_log2_pow5(q) - 127 + q - z + 150;
  if (biased > 254) return bits_of_infinity;
  if (biased <= 0) {
    shift += 1 - biased;  // down to the subnormals' unit 2^-149
    if (shift >= 64) return 0;  // below half the smallest subnormal
  }
  const std::uint64_t kept = high >> shift;
  const std::uint64_t significand = kept >> 1;
  const bool rounding_bit = (kept & 1) != 0;
  const std::uint64_t rest_in_high = high & ((std::uint64_t{1} << shift) - 1);
  // No branch on the rounding bit, which no predictor can guess.
  const std::uint64_t margin = truncated ? std::uint64_t{1} << z : 0;  // nothing beyond w alone
  const bool near_midpoint_below = !rounding_bit & (rest_in_high + margin >= (std::uint64_t{1} << shift));
  bool round_up = false;
  if (q >= 0) {
    if (near_midpoint_below) return undecided;
    const bool rest_is_zero = rest_in_high == 0 && middle == 0 && low == 0;
    round_up = rounding_bit & (truncated | !rest_is_zero | ((significand & 1) != 0));
  } else {
    if ((rounding_bit & (rest_in_high == 0) & (middle == 0)) | near_midpoint_below) return undecided;
    round_up = rounding_bit;
  }
  // A significand carried to 2^24 (or a subnormal's to 2^23) moves into the next
  // binade by the addition itself, up to the bits of infinity.
  const std::uint32_t exponent_bits = biased > 0 ? static_cast<std::uint32_t>(biased - 1) << 23 : 0u;
  return exponent_bits + static_cast<std::uint32_t>(significand) + (round_up ? 1u : 0u);
}

// Reads digits into an exponent, saturating far beyond any meaningful value.
bool parse_exponent_digits(const char* p, const char* end, long& exponent) {
  if (p == end) return false;
  long value = 0;
  for (; p != end; ++p) {
    if (!is_digit(*p)) return false;
    if (value < exponent_limit) value = value * 10 + (*p - '0');
  }
  exponent = value;
  return true;
}

// ---- Digits, eight at a time --------------------------------------------------------

// Eight characters from p, the first in the lowest byte.
std::uint64_t little_endian_word(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native != std::endian::little) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((word >> (8 * i)) & 0xffu);
    word = swapped;
  }
  return word;
}

// Up to eight characters from p, the first in the lowest byte; positions at or beyond
// end read as zero bytes, which are not digits. A short tail is read as the last eight
// characters of the text and shifted down, so nothing outside the text is touched.
std::uint64_t load_eight(const char* p, const char* end, const char* text_begin) {
  const auto available = end - p;
  if (available >= 8) return little_endian_word(p);
  if (available == 0) return 0;
  if (end - text_begin >= 8) return little_endian_word(end - 8) >> (8 * (8 - available));
  std::uint64_t word = 0;
  for (auto i = available; i-- > 0;) word = (word << 8) | static_cast<unsigned char>(p[i]);
  return word;
}

// How many of the word's bytes, from the lowest, are digits. With d = byte ^ '0', a
// byte is a digit exactly when d <= 9; d + 0x76 sets the top bit of each d from 10 to
// 0x7f, and d itself that of the larger ones, whose addition may carry into the next
// byte: only bytes after the first non-digit can be misjudged, and they are not counted.
int leading_digit_bytes(std::uint64_t word) {
  const std::uint64_t d = word ^ 0x3030303030303030u;
  const std::uint64_t not_digit = ((d + 0x7676767676767676u) | d) & 0x8080808080808080u;
  return static_cast<int>(std::countr_zero(not_digit)) / 8;
}

// The number written by eight digit values (0..9), the first in the lowest byte:
// pairs 10 * b[i] + b[i+1] form in the even bytes (no byte exceeds 99), then one
// multiply each gathers pairs 0 and 2, and 1 and 3, scaled, into the upper half.
std::uint32_t eight_digit_value(std::uint64_t digits) {
  digits = digits * 10 + (digits >> 8);
  const std::uint64_t pairs_0_2 = digits & 0x000000ff000000ffu;
  const std::uint64_t pairs_1_3 = (digits >> 16) & 0x000000ff000000ffu;
  return static_cast<std::uint32_t>((pairs_0_2 * (100 + (std::uint64_t{1000000} << 32)) +
                                     pairs_1_3 * (1 + (std::uint64_t{10000} << 32))) >>
                                    32);
}

constexpr std::uint64_t powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The significant digits of a mantissa as far as they fit the fast path.
struct leading_digits {
  std::uint64_t w = 0;     // the first significant digits, at most 19 of them
  int taken = 0;           // how many digits w holds
  long dropped = 0;        // how many significant digits follow them
  bool truncated = false;  // whether any of those is non-zero
};

// Reads the run of digits from p into leading (leading zeros of the mantissa are not
// significant and only skipped); returns the end of the run.
[[gnu::always_inline]] inline const char* read_digits(const char* p, const char* end, const char* text_begin, leading_digits& leading) {
  if (leading.taken == 0) {
    while (p != end && *p == '0') ++p;
  }
  for (;;) {
    const std::uint64_t word = load_eight(p, end, text_begin);
    const int digits = std::min(leading_digit_bytes(word), max_exact_digits - leading.taken);
    if (digits > 0) {
      const std::uint64_t values = (word ^ 0x3030303030303030u) << (8 * (8 - digits));
      leading.w = leading.w * powers_of_ten[digits] + eight_digit_value(values);
      leading.taken += digits;
      p += digits;
    }
    if (digits < 8) break;
  }
  // digits beyond the 19th, eight at a time
  if (p == end || !is_digit(*p)) return p;
  for (;;) {
    const std::uint64_t word = load_eight(p, end, text_begin);
    const int digits = leading_digit_bytes(word);
    const std::uint64_t digit_bytes = digits == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * digits)) - 1;
    leading.truncated = leading.truncated || ((word ^ 0x3030303030303030u) & digit_bytes) != 0;
    leading.dropped += digits;
    p += digits;
    if (digits < 8) return p;
  }
}

std::uint32_t convert(std::string_view mantissa, long exponent, std::uint64_t w, long q, bool truncated) {
  if (w == 0) return 0;
  // w * 10^q <= value < (w + 1) * 10^q with w < 10^19: beyond 10^38 every value is
  // above the largest Real, below 10^-64 every one is under 10^-45 / 14.
  if (q > 38) return bits_of_infinity;
  if (q < detail::smallest_power_of_five) return 0;
  // Non-zero digits dropped beyond the 19th put the value strictly between w * 10^q
  // and (w + 1) * 10^q.
  const std::uint32_t bits = convert_fast(w, static_cast<int>(q), truncated);
  if (bits != undecided) return bits;
  return convert_slowly(mantissa, exponent, w, q);
}

}  // namespace

parse_result parse_real(std::string_view text, float& value) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();
  const char first = p != end ? *p : '\0';
  const bool negative = first == '-';
  p += negative || first == '+' ? 1 : 0;
  if (p == end || (!is_digit(*p) && *p != '.')) {
    const std::string_view word(p, static_cast<std::size_t>(end - p));
    if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
      value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
      return parse_result::ok;
    }
    if (is_nan_word(word)) {
      value = std::numeric_limits<float>::quiet_NaN();
      return parse_result::ok;
    }
    return parse_result::bad_form;
  }

  const char* const mantissa_begin = p;
  leading_digits leading;
  p = read_digits(p, end, text.data(), leading);
  const bool integer_digits = p != mantissa_begin;
  long fraction_digits = 0;
  if (p != end && *p == '.') {
    const char* const fraction_begin = ++p;
    p = read_digits(p, end, text.data(), leading);
    fraction_digits = p - fraction_begin;
  }
  if (!integer_digits && fraction_digits == 0) return parse_result::bad_form;
  const std::string_view mantissa(mantissa_begin, static_cast<std::size_t>(p - mantissa_begin));

  long exponent = 0;
  if (p != end) {
    const char marker = static_cast<char>(*p | 0x20);
    const bool marked = marker == 'e' || marker == 'd' || marker == 'q';
    if (marked) ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
      exponent_negative = *p == '-';
      ++p;
    } else if (!marked) {
      return parse_result::bad_form;
    }
    if (!parse_exponent_digits(p, end, exponent)) return parse_result::bad_form;
    if (exponent_negative) exponent = -exponent;
  }
  // value = (all the mantissa's digits as an integer) * 10^exponent
  exponent -= fraction_digits;
  const long q = exponent + leading.dropped;
  const std::uint32_t bits = convert(mantissa, exponent, leading.w, q, leading.truncated);
  value = std::bit_cast<float>(negative ? bits | 0x80000000u : bits);
  return parse_result::ok;
}

parse_result parse_count(std::string_view text, std::int32_t& value) noexcept {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return parse_result::bad_form;
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  bool overflow = false;
  for (char c : text) {
    if (!is_digit(c)) return parse_result::bad_form;
    if (!overflow) {
      magnitude = magnitude * 10 + (c - '0');
      overflow = magnitude > limit;
    }
  }
  if (overflow || (!negative && magnitude == limit)) return parse_result::out_of_range;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return parse_result::ok;
}

}  // namespace textrec
