// SPDX-License-Identifier: MIT
// The general parser of a real's value: sign, digits, point and exponent one part at a time.
#include "number/general_parse.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "number/eight_digits.h"
#include "number/eisel_lemire.h"
#include "number/exact_conversion.h"
#include "number/special_words.h"

namespace textrec::detail {
namespace {

// Saturating a written exponent keeps the arithmetic in range; any exponent that
// large gives an infinity or zero whatever the mantissa.
constexpr long exponent_limit = 100000000000000000;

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
[[gnu::always_inline]] inline const char* read_digits(const char* p, const char* end, const char* text_begin,
                                                      leading_digits& leading) {
  if (leading.taken == 0) {
    while (p != end && *p == '0') ++p;
  }
  for (;;) {
    const std::uint64_t word = load_eight(p, end, text_begin);
    const int digits = std::min(leading_digit_bytes(word), fast_digit_places - leading.taken);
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

}  // namespace

template <class real>
parse_result parse_general(std::string_view text, real& value) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();
  const char first = p != end ? *p : '\0';
  const bool negative = first == '-';
  p += negative || first == '+' ? 1 : 0;
  if (p == end || (!is_digit(*p) && *p != '.')) {
    const std::string_view word(p, static_cast<std::size_t>(end - p));
    return read_special_word(word, negative, value) ? parse_result::ok : parse_result::bad_form;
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
  auto bits = nearest_real_bits<real>(leading.w, q, leading.truncated);
  if (bits == undecided<real>) bits = exact_real_bits<real>(mantissa, exponent, leading.w, q);
  value = std::bit_cast<real>(with_sign<real>(bits, negative));
  return parse_result::ok;
}

template parse_result parse_general<float>(std::string_view, float&) noexcept;
template parse_result parse_general<double>(std::string_view, double&) noexcept;

}  // namespace textrec::detail
