#include "textrec/number_parse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "number/big_unsigned.h"
#include "number/number_parse_core.h"
#include "number/power_of_five.h"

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
//     (R < U/2, and 2^(z + 128) <= U/2 as z <= shift: a truncated w holds 19 digits,
//     so w >= 10^18 > 2^59 and z <= 4, while shift >= 38.)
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

// Eight characters '0', one per byte.
constexpr std::uint64_t zero_characters = 0x3030303030303030u;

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
  const std::uint64_t d = word ^ zero_characters;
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
      const std::uint64_t values = (word ^ zero_characters) << (8 * (8 - digits));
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
    leading.truncated = leading.truncated || ((word ^ zero_characters) & digit_bytes) != 0;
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

// ---- Short and wide tokens, all of their bytes at once ----------------------------
//
// Nearly every number met in practice is a token of the form
//   [sign] digits [point digits] [(marker [sign] | sign) digits]
// with at least one digit in the mantissa, at most one point, a marker E, D or Q in
// either case, and one to three exponent digits. A token of at most 16 characters is
// read from one 16-byte chunk, one of 17 to 32 from two: the classes of all its bytes
// at once decide the form and where the parts sit, with a few bit operations and no
// loop over the characters. At most 16 mantissa digits give w < 10^16, so nothing is
// truncated; a wide token keeps its first 19 significant digits and notes the rest.

using detail::token_chunk;
using detail::token_classes;
using detail::wide_chunk;

token_chunk window_at(int offset) {
  return {little_endian_word(detail::byte_windows + offset), little_endian_word(detail::byte_windows + offset + 8)};
}

// 0xff in bytes `from` (0..16) and up.
token_chunk bytes_from(int from) { return window_at(32 - from); }

// 0xff in the first `count` (0..16) bytes.
token_chunk first_bytes(int count) { return window_at(64 - count); }

// Where the parts of a token of the short form sit, from the classes of its bytes.
struct token_form {
  bool valid;
  int exponent_at;        // the introducer's byte, or the size when there is none
  int point_at;           // the point's byte, or exponent_at when there is none
  bool has_point;
  int exponent_digits;    // 1..3 when there is an exponent
  bool exponent_negative;  // the sign after the marker, or the introducer itself, is a minus
  bool has_exponent;
};

// A sign in byte 0 belongs to the mantissa. The exponent starts at the first marker or
// later sign (the introducer; at `size` when there is none), and a sign may follow a
// marker directly: the marker's bit moved up one, if a sign sits there. Bytes from
// `size` on must be in no class.
[[gnu::always_inline]] inline token_form form_of(const token_classes& c, int size) {
  const std::uint32_t introducers = c.markers | (c.signs & ~1u);
  const std::uint32_t introducer = introducers & (0u - introducers);  // the lowest one, or 0
  const int exponent_at = std::countr_zero(std::uint64_t{introducers} | (std::uint64_t{1} << size));
  const std::uint32_t exponent_sign = ((c.markers & introducer) << 1) & c.signs;
  const auto below_exponent = static_cast<std::uint32_t>((std::uint64_t{1} << exponent_at) - 1);
  const int exponent_digits = introducer == 0 ? 0 : size - exponent_at - 1 - (exponent_sign != 0 ? 1 : 0);
  // Every byte of the token in one of the classes. Below the introducer there is no
  // marker and no sign but the leading one, so the mantissa is digits and points: at most
  // one point, and at least one digit. Past the introducer and its sign, with no other
  // marker or sign (the second test) and no point (the fourth), there are only digits:
  // one to three of them.
  const bool valid = (c.digits | c.points | c.markers | c.signs) ==
                         static_cast<std::uint32_t>((std::uint64_t{1} << size) - 1) &&
                     introducers == (introducer | exponent_sign) && (c.points & (c.points - 1)) == 0 &&
                     (c.points & ~below_exponent) == 0 && (c.digits & below_exponent) != 0 &&
                     (introducer == 0 || static_cast<unsigned>(exponent_digits - 1) < 3);
  const bool has_point = c.points != 0;
  const std::uint32_t sign_of_exponent = exponent_sign | (introducer & c.signs);
  return {valid,
          exponent_at,
          has_point ? std::countr_zero(c.points) : exponent_at,
          has_point,
          exponent_digits,
          (c.minus & sign_of_exponent) != 0,
          introducer != 0};
}

// The exponent of a token with one, from its last three bytes t = b0 + b1 * 2^8 + b2 * 2^16
// (a token with an exponent has at least three): the last exponent_digits are kept, the
// others cleared to leading zeros. Then in t * 10 + t / 2^8 byte 0 is 10 * b0 + b1, no
// byte above 99 so none carries, and the exponent is 10 times that plus b2.
[[gnu::always_inline]] inline int exponent_of(const token_form& form, std::uint32_t last_three) {
  const std::uint32_t tail =
      ((last_three ^ 0x303030u) & (0xffffffu << (8 * (3 - form.exponent_digits)))) & 0xffffffu;
  const int magnitude = static_cast<int>(((tail * 10 + (tail >> 8)) & 0xffu) * 10 + (tail >> 16));
  return form.exponent_negative ? -magnitude : magnitude;
}

// The bits of w * 10^q (or of the interval above it, when truncated) where the fast
// conversion decides them, else `undecided`; zero for w = 0. The ends of the table and
// what the fast conversion leaves undecided are rare, and go the general way.
[[gnu::always_inline]] inline std::uint32_t convert_token(std::uint64_t w, int q, bool truncated) {
  if (w == 0) return 0;
  if (q < detail::smallest_power_of_five || q > 38) return undecided;
  return convert_fast(w, q, truncated);
}

// Reads a token of `size` characters (1..16) whose bytes `chunk` holds, with zero bytes
// after them. Returns false, writing nothing, when it is not of the short form or not
// decided by the fast conversion: the general path decides those.
[[gnu::always_inline]] inline bool parse_short(token_chunk chunk, int size, float& value) {
  const token_classes c = detail::classify_token(chunk);  // zero bytes are in no class
  const token_form form = form_of(c, size);
  if (!form.valid) return false;

  // The digits, left-aligned: the leading sign's byte a leading zero digit that changes
  // nothing, the point removed, or without one the byte after the mantissa (which the
  // digits do not need), then the first end_of_digits bytes (1..16, as the mantissa
  // holds a digit): 16 - end_of_digits zero digits follow the mantissa's in w.
  const std::uint64_t w = detail::mantissa_value(chunk, (c.signs & 1u) != 0, form.point_at,
                                                 form.exponent_at - (form.has_point ? 1 : 0));
  int exponent = 0;
  if (form.has_exponent) {
    const u128 bytes = (u128{chunk.high} << 64) | chunk.low;
    exponent = exponent_of(form, static_cast<std::uint32_t>(bytes >> (8 * (size - 3))));
  }

  // value = w * 10^q: the mantissa's units digit, just before the point (or its end),
  // has the place 10^(16 - point_at) in w.
  const std::uint32_t bits = convert_token(w, exponent + form.point_at - 16, false);
  if (bits == undecided) return false;
  value = std::bit_cast<float>((c.minus & 1u) != 0 ? bits | 0x80000000u : bits);
  return true;
}

#if defined(__SSE2__)
// The point removed and the bytes past the digits cleared as in mantissa_value_sse2, over
// two registers; the non-zero digits' mask then gives the first significant place and
// whether any lies past the 19 kept. The 19 places from the first are cut out of the four
// words with funnel shifts (the word pair (a, b) moved down s bits is a >> s | b << (64 - s),
// written with two shifts so that s = 0 is defined) and gathered eight at a time.
[[gnu::always_inline]] inline detail::wide_digits gather_wide_sse2(const wide_chunk& chunk, int point_at, int end_of_digits) {
  const auto window = [](int offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(detail::byte_windows + offset));
  };
  const auto digit_values = [](std::uint64_t first, std::uint64_t second) {
    const __m128i bytes = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
    const __m128i above_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    return _mm_and_si128(above_zero, _mm_cmpeq_epi8(_mm_min_epu8(above_zero, _mm_set1_epi8(9)), above_zero));
  };
  __m128i low = digit_values(chunk.words[0], chunk.words[1]);
  __m128i high = digit_values(chunk.words[2], chunk.words[3]);
  // The non-zero digits before the point's removal (the point's byte and the sign's are
  // cleared), those of the mantissa then moved down one place from the point on: the
  // mask does not wait for the bytes' own move.
  const __m128i zero = _mm_setzero_si128();
  const auto non_zero = [&](__m128i v) {
    return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xffffu;
  };
  const std::uint64_t raw = (non_zero(low) | std::uint64_t{non_zero(high)} << 16);
  const std::uint64_t below_point = (std::uint64_t{1} << point_at) - 1;
  const std::uint64_t significant =
      ((raw & below_point) | ((raw >> 1) & ~below_point)) & ((std::uint64_t{1} << end_of_digits) - 1);
  const __m128i low_down = _mm_or_si128(_mm_srli_si128(low, 1), _mm_slli_si128(high, 15));
  const __m128i high_down = _mm_srli_si128(high, 1);
  const __m128i moved_low = window(32 - point_at);
  const __m128i moved_high = window(48 - point_at);
  low = _mm_or_si128(_mm_andnot_si128(moved_low, low), _mm_and_si128(moved_low, low_down));
  high = _mm_or_si128(_mm_andnot_si128(moved_high, high), _mm_and_si128(moved_high, high_down));
  low = _mm_and_si128(low, window(64 - end_of_digits));
  high = _mm_and_si128(high, window(80 - end_of_digits));
  if (significant == 0) return {0, end_of_digits, false};
  const int first = std::countr_zero(significant);
  const bool truncated = (significant >> (first + detail::wide_digit_places)) != 0;

  const std::uint64_t words[7] = {static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)),
                                  static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(low, low))),
                                  static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)),
                                  static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(high, high))),
                                  0,
                                  0,
                                  0};
  const int at = first / 8;
  const int shift = 8 * (first % 8);
  const auto cut = [&](int k) { return (words[at + k] >> shift) | ((words[at + k + 1] << 1) << (63 - shift)); };
  // places first..first+7, first+8..first+15, and first+16..first+18 as the last three
  // of eight (the five before them zero)
  const std::uint64_t w = std::uint64_t{eight_digit_value(cut(0))} * 100000000000u +
                          std::uint64_t{eight_digit_value(cut(1))} * 1000u + eight_digit_value(cut(2) << 40);
  return {w, first, truncated};
}

#endif

// The same for a token of 17 to 32 characters whose bytes `chunk` holds, with zero
// bytes after them, and whose last three bytes are last_three (the first in the lowest
// byte): both halves classified, their masks joined into 32 bits.
[[gnu::always_inline]] inline bool parse_wide(const wide_chunk& chunk, int size, std::uint32_t last_three,
                                              float& value) {
  const token_classes low = detail::classify_token({chunk.words[0], chunk.words[1]});
  const token_classes high = detail::classify_token({chunk.words[2], chunk.words[3]});
  const token_classes c{low.digits | high.digits << 16, low.points | high.points << 16,
                        low.markers | high.markers << 16, low.signs | high.signs << 16,
                        low.minus | high.minus << 16};
  const token_form form = form_of(c, size);
  if (!form.valid) return false;

  const int end_of_digits = form.exponent_at - (form.has_point ? 1 : 0);
#if defined(__SSE2__)
  const detail::wide_digits digits = gather_wide_sse2(chunk, form.point_at, end_of_digits);
#else
  const detail::wide_digits digits = detail::wide_mantissa_portable(chunk, (c.signs & 1u) != 0, form.point_at, end_of_digits);
#endif
  const int exponent = form.has_exponent ? exponent_of(form, last_three) : 0;

  // value = w * 10^q: the units digit, the last before the point (or the end), has
  // the place point_at - 1 in the mantissa without its point, and w's last place is
  // first + 18.
  const std::uint32_t bits =
      convert_token(digits.w, exponent + form.point_at - digits.first - detail::wide_digit_places, digits.truncated);
  if (bits == undecided) return false;
  value = std::bit_cast<float>((c.minus & 1u) != 0 ? bits | 0x80000000u : bits);
  return true;
}

// The general path: any token, and the only one for the forms parse_short leaves.
parse_result parse_general(std::string_view text, float& value) noexcept {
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

// The bytes of a short token in padded text, those of the padding or the next value cleared.
token_chunk padded_short_chunk(const char* text, std::size_t size) {
  const token_chunk kept = first_bytes(static_cast<int>(size));
  return {little_endian_word(text) & kept.low, little_endian_word(text + 8) & kept.high};
}

}  // namespace

// A token of 1 to 16 characters (size - 1 wraps for an empty one) goes to the short path
// first, one of 17 to 32 to the wide path; it is copied into the chunks without reading
// a byte outside it.
parse_result parse_real(std::string_view text, float& value) noexcept {
  const std::size_t size = text.size();
  const char* const p = text.data();
  const char* const end = p + size;
  if (size - 1 < detail::short_token_limit) {
    // From 8 characters on, the second word is the last eight moved down by 16 - size
    // places, in two shifts of at most 32 bits (no branch on the size).
    const int beyond = 4 * (16 - static_cast<int>(size));
    const token_chunk chunk =
        size >= 8 ? token_chunk{little_endian_word(p), little_endian_word(end - 8) >> beyond >> beyond}
                  : token_chunk{load_eight(p, end, p), 0};
    if (parse_short(chunk, static_cast<int>(size), value)) return parse_result::ok;
  } else if (size - 1 < detail::wide_token_limit) {
    // Bytes 16 and up are the last 16 of the token moved down by 32 - size places
    // (no branch on the size, which varies from token to token).
    const u128 last = (u128{little_endian_word(end - 8)} << 64 | little_endian_word(end - 16)) >> (8 * (32 - size));
    const wide_chunk chunk{{little_endian_word(p), little_endian_word(p + 8), static_cast<std::uint64_t>(last),
                            static_cast<std::uint64_t>(last >> 64)}};
    const auto last_three = static_cast<std::uint32_t>(little_endian_word(end - 8) >> 40);
    if (parse_wide(chunk, static_cast<int>(size), last_three, value)) return parse_result::ok;
  }
  return parse_general(text, value);
}

namespace detail {

std::uint64_t mantissa_value_portable(token_chunk chunk, bool leading_sign, int point_at, int end_of_digits) {
  // Each word blended with itself moved down one byte (the high word's first byte entering
  // the low word's last) from point_at on.
  const std::uint64_t low = (chunk.low ^ zero_characters) & ~std::uint64_t{leading_sign ? 0xffu : 0u};
  const std::uint64_t high = chunk.high ^ zero_characters;
  const token_chunk moved = bytes_from(point_at);
  const token_chunk kept = first_bytes(end_of_digits);
  const std::uint64_t low_down = (low >> 8) | (high << 56);
  const std::uint64_t digits_low = (low ^ ((low ^ low_down) & moved.low)) & kept.low;
  const std::uint64_t digits_high = (high ^ ((high ^ (high >> 8)) & moved.high)) & kept.high;
  return std::uint64_t{eight_digit_value(digits_low)} * 100000000u + eight_digit_value(digits_high);
}

#if defined(__SSE2__)
// The same in one register: the point removed with a byte shift and a blend, then the
// digits gathered with multiply-adds of neighbours, 16 bits, then 32, wide: pairs
// 10 * d[2i] + d[2i+1] (at most 99), fours 100 * pair + pair (at most 9999, still a
// signed 16-bit value once packed), eights 10^4 * four + four (below 10^8).
// Every byte that is not a digit is cleared, the leading sign's among them, with the
// classification's own digit mask (the same operations, which the compiler shares).
std::uint64_t mantissa_value_sse2(token_chunk chunk, bool /*leading_sign*/, int point_at, int end_of_digits) {
  const auto window = [](int offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(byte_windows + offset));
  };
  const __m128i bytes = _mm_set_epi64x(static_cast<long long>(chunk.high), static_cast<long long>(chunk.low));
  const __m128i above_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  __m128i digits =
      _mm_and_si128(above_zero, _mm_cmpeq_epi8(_mm_min_epu8(above_zero, _mm_set1_epi8(9)), above_zero));
  const __m128i moved = window(32 - point_at);
  digits = _mm_or_si128(_mm_andnot_si128(moved, digits), _mm_and_si128(moved, _mm_srli_si128(digits, 1)));
  digits = _mm_and_si128(digits, window(64 - end_of_digits));
  const __m128i zero = _mm_setzero_si128();
  const __m128i ten_and_one = _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10);
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), ten_and_one),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), ten_and_one));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
  const __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000));
  std::uint64_t both = 0;  // the first eight digits' value in the low half
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&both), eights);
  return (both & 0xffffffffu) * 100000000u + (both >> 32);
}
#endif

wide_digits wide_mantissa_portable(const wide_chunk& chunk, bool leading_sign, int point_at, int end_of_digits) {
  wide_digits digits{0, end_of_digits, false};
  int places = 0;
  for (int i = 0, place = 0; i < 32 && place < end_of_digits; ++i) {
    if (i == point_at) continue;
    const auto byte = static_cast<unsigned char>(chunk.words[i / 8] >> (8 * (i % 8)));
    const int digit = i == 0 && leading_sign ? 0 : byte - '0';
    if (places == 0 && digit == 0) {
      ++place;
      continue;
    }
    if (places == 0) digits.first = place;
    if (places < wide_digit_places) {
      digits.w = digits.w * 10 + static_cast<std::uint64_t>(digit);
      ++places;
    } else if (digit != 0) {
      digits.truncated = true;
    }
    ++place;
  }
  if (places == 0) return {0, end_of_digits, false};
  for (; places < wide_digit_places; ++places) digits.w *= 10;
  return digits;
}

#if defined(__SSE2__)
wide_digits wide_mantissa_sse2(const wide_chunk& chunk, bool /*leading_sign*/, int point_at, int end_of_digits) {
  return gather_wide_sse2(chunk, point_at, end_of_digits);
}
#endif

parse_result parse_real_padded(const char* text, std::size_t size, float& value) noexcept {
  if (size - 1 < short_token_limit) {
    if (parse_short(padded_short_chunk(text, size), static_cast<int>(size), value)) return parse_result::ok;
  } else if (size - 1 < wide_token_limit) {
    // 32 bytes from the start lie within the token and the 16 after it.
    const char* const kept = byte_windows + 64 - size;
    wide_chunk chunk{};
    for (int k = 0; k < 4; ++k) chunk.words[k] = little_endian_word(text + 8 * k) & little_endian_word(kept + 8 * k);
    const auto last_three = static_cast<std::uint32_t>(little_endian_word(text + size - 8) >> 40);
    if (parse_wide(chunk, static_cast<int>(size), last_three, value)) return parse_result::ok;
  }
  return parse_general(std::string_view(text, size), value);
}

// Every token of the short form is a Real the general path reads too; any other goes
// through a whole conversion, as the rare forms do.
bool has_real_form_padded(const char* text, std::size_t size) noexcept {
  if (size - 1 < short_token_limit &&
      form_of(classify_token(padded_short_chunk(text, size)), static_cast<int>(size)).valid) {
    return true;
  }
  float unused = 0.0f;
  return parse_real_padded(text, size, unused) == parse_result::ok;
}

}  // namespace detail

parse_result parse_real_in_buffer(const char* text, std::size_t size, float& value) noexcept {
  return detail::parse_real_padded(text, size, value);
}

bool has_real_form_in_buffer(const char* text, std::size_t size) noexcept {
  return detail::has_real_form_padded(text, size);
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
