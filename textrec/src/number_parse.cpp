#include "textrec/number_parse.h"

#include <bit>
#include <cmath>
#include <limits>

#include "big_unsigned.h"

namespace textrec {
namespace {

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

// The digits of a mantissa, located but not yet converted: the token is kept so the
// slow path can read digits beyond the first 19 without copying them anywhere.
struct decimal {
  std::string_view mantissa;  // digits and at most one point
  std::uint64_t leading = 0;  // the first significant digits, at most 19 of them
  int leading_count = 0;      // how many digits `leading` holds
  long significant = 0;       // digits from the first non-zero one to the end
  long exponent = 0;          // value = (all significant digits as an integer) * 10^exponent
};

constexpr int max_exact_digits = 19;
// A tie between two Reals has at most 113 significant digits, so 120 digits and
// a note of any non-zero digit after them decide every rounding exactly.
constexpr int max_slow_digits = 120;
// Saturating a written exponent keeps the arithmetic in range; any exponent that
// large gives an infinity or zero whatever the mantissa.
constexpr long exponent_limit = 100000000000000000;

float from_parts(std::uint64_t significand, int e2) {
  // significand < 2^24 and e2 >= -149; significand >= 2^23 unless e2 == -149.
  if (significand >= (std::uint64_t{1} << 23)) {
    const auto biased = static_cast<std::uint32_t>(e2 + 150);
    return std::bit_cast<float>((biased << 23) | static_cast<std::uint32_t>(significand - (1u << 23)));
  }
  return std::bit_cast<float>(static_cast<std::uint32_t>(significand));
}

// Exact conversion: finds the binary exponent giving 24 significant bits (fewer for
// subnormals), divides exactly and rounds on the remainder.
float convert_slowly(const decimal& d) {
  detail::big_unsigned digits;
  int taken = 0;
  bool sticky = false;
  for (char c : d.mantissa) {
    if (!is_digit(c)) continue;
    if (taken == 0 && c == '0') continue;
    if (taken < max_slow_digits) {
      digits.multiply_add(10, static_cast<std::uint32_t>(c - '0'));
      ++taken;
    } else if (c != '0') {
      sticky = true;
    }
  }
  const int exponent10 = static_cast<int>(d.exponent + (d.significant - taken));

  const double approximate_log2 =
      std::log2(static_cast<double>(d.leading)) +
      static_cast<double>(d.exponent + (d.significant - d.leading_count)) * 3.321928094887362;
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
  if (e2 > 104) return std::numeric_limits<float>::infinity();
  return from_parts(significand, e2);
}

// Whether a positive double lies exactly halfway between two neighbouring Reals,
// where converting it to single precision would round a second time.
bool is_single_precision_tie(double r) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(r);
  const int e2 = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int dropped = e2 >= -126 ? 29 : 29 + (-126 - e2);
  if (dropped > 53) return false;
  const std::uint64_t mask = (std::uint64_t{1} << dropped) - 1;
  return (significand & mask) == (std::uint64_t{1} << (dropped - 1));
}

float convert(const decimal& d) {
  if (d.significant == 0) return 0.0f;
  // The value lies in [10^(significant-1+exponent), 10^(significant+exponent)).
  const long magnitude = d.significant + d.exponent;
  if (magnitude - 1 >= 39) return std::numeric_limits<float>::infinity();
  if (magnitude <= -46) return 0.0f;  // below 10^-46, under half the smallest subnormal

  static constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // One correctly rounded double operation on exact operands; converting the result
  // to single precision rounds correctly unless it landed exactly on a tie.
  if (d.significant <= max_exact_digits && d.leading <= (std::uint64_t{1} << 53) && d.exponent >= -22 &&
      d.exponent <= 22) {
    const double w = static_cast<double>(d.leading);
    const double r = d.exponent >= 0 ? w * exact_powers[d.exponent] : w / exact_powers[-d.exponent];
    if (!is_single_precision_tie(r)) return static_cast<float>(r);
  }
  return convert_slowly(d);
}

// Reads digits into an exponent, saturating far beyond any meaningful value.
bool parse_exponent_digits(std::string_view text, long& exponent) {
  if (text.empty()) return false;
  long value = 0;
  for (char c : text) {
    if (!is_digit(c)) return false;
    if (value < exponent_limit) value = value * 10 + (c - '0');
  }
  exponent = value;
  return true;
}

}  // namespace

parse_result parse_real(std::string_view text, float& value) noexcept {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return parse_result::ok;
  }
  if (is_nan_word(text)) {
    value = std::numeric_limits<float>::quiet_NaN();
    return parse_result::ok;
  }

  decimal d;
  std::size_t i = 0;
  bool seen_point = false;
  long digit_count = 0;
  long fraction_digits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (seen_point) return parse_result::bad_form;
      seen_point = true;
      continue;
    }
    if (!is_digit(c)) break;
    ++digit_count;
    if (seen_point) ++fraction_digits;
    if (d.significant == 0 && c == '0') continue;
    ++d.significant;
    if (d.leading_count < max_exact_digits) {
      d.leading = d.leading * 10 + static_cast<std::uint64_t>(c - '0');
      ++d.leading_count;
    }
  }
  if (digit_count == 0) return parse_result::bad_form;
  d.mantissa = text.substr(0, i);

  long exponent = 0;
  if (i < text.size()) {
    std::string_view rest = text.substr(i);
    const char marker = lower(rest.front());
    if (marker == 'e' || marker == 'd' || marker == 'q') rest.remove_prefix(1);
    bool exponent_negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
      exponent_negative = rest.front() == '-';
      rest.remove_prefix(1);
    } else if (marker != 'e' && marker != 'd' && marker != 'q') {
      return parse_result::bad_form;
    }
    if (!parse_exponent_digits(rest, exponent)) return parse_result::bad_form;
    if (exponent_negative) exponent = -exponent;
  }
  // All significant digits as an integer count the fraction's digits too; the
  // digits of `leading` beyond the ones kept are accounted for by `significant`.
  d.exponent = exponent - fraction_digits;
  const float magnitude = convert(d);
  value = negative ? -magnitude : magnitude;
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
