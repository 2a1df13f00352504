// SPDX-License-Identifier: MIT
// Fuzzes parse_real and parse_count against the C library: on plain decimal text
// (optional sign, digits with at most one point, optional E exponent) parse_real gives
// strtof's bits (strtod's for a double: every check of a real is made for both types)
// and parse_count gives strtoll's value within -2^31..2^31-1; any other
// text both accept reads the same; the library's own exponent forms (D, Q, a bare
// sign) read as the same text written with E. The reader's entry for padded text reads
// every input as the view does, whatever follows it. And the input also serves as the
// recipe of a value of the short and wide forms and just beyond (a sign, up to
// 15 leading zeros and up to 32 more digits with a point in any place, a marker of each
// kind or a bare sign, zero to four exponent digits: up to 55 characters, most of them
// 17 to 33), read through both entries against the C library; its first 16 bytes are classified
// by both classifiers.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "number/padded_parse.h"
#include "number/value_chunk.h"
#include "textrec/number_parse.h"

namespace {

using textrec::parse_result;

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "number_parse_fuzz: %s for \"", what);
  for (const char c : text) {
    if (c >= ' ' && c <= '~') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    }
  }
  std::fprintf(stderr, "\"\n");
  std::abort();
}

std::uint32_t bits_of(float x) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

std::uint64_t bits_of(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The C library's correctly rounded conversion for each type.
float c_conversion(const char* text, char** end, float /*type*/) { return std::strtof(text, end); }
double c_conversion(const char* text, char** end, double /*type*/) { return std::strtod(text, end); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

// Length of [sign] digits with at most one point (at least one digit) at the start, or 0.
std::size_t mantissa_length(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && is_sign(text[i])) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  return digits > 0 ? i : 0;
}

// Whether text is [sign] digits, at least one.
bool is_signed_digits(std::string_view text) {
  if (!text.empty() && is_sign(text[0])) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

bool is_plain_decimal(std::string_view text) {
  const std::size_t m = mantissa_length(text);
  if (m == 0) return false;
  const std::string_view rest = text.substr(m);
  return rest.empty() || ((rest[0] == 'e' || rest[0] == 'E') && is_signed_digits(rest.substr(1)));
}

// The same number with its D, Q or bare-sign exponent written with E; nothing when
// the text has no such exponent.
std::optional<std::string> as_e_form(std::string_view text) {
  const std::size_t m = mantissa_length(text);
  if (m == 0 || m == text.size()) return std::nullopt;
  const std::string mantissa(text.substr(0, m));
  const char marker = text[m];
  if (std::string_view("dDqQ").find(marker) != std::string_view::npos && is_signed_digits(text.substr(m + 1))) {
    return mantissa + "E" + std::string(text.substr(m + 1));
  }
  if (is_sign(marker) && is_signed_digits(text.substr(m))) return mantissa + "E" + std::string(text.substr(m));
  return std::nullopt;
}

template <class real>
constexpr real unset_real = static_cast<real>(12345.6789);
constexpr std::int32_t unset_count = 0x5a5a5a5a;

template <class real>
void check_real(const std::string& text) {
  real value = unset_real<real>;
  const parse_result got = textrec::parse_real(text, value);
  if (got == parse_result::out_of_range) fail("parse_real returned out_of_range", text);
  if (got != parse_result::ok && bits_of(value) != bits_of(unset_real<real>)) fail("parse_real wrote on failure", text);

  char* end = nullptr;
  const real c_value = c_conversion(text.c_str(), &end, real{});
  const bool c_accepts = !text.empty() && end == text.c_str() + text.size();
  if (is_plain_decimal(text)) {
    if (!c_accepts) fail("the C library rejects plain decimal", text);
    if (got != parse_result::ok) fail("parse_real rejects plain decimal", text);
  }
  if (got == parse_result::ok && c_accepts) {
    const bool same = std::isnan(value) ? std::isnan(c_value) : bits_of(value) == bits_of(c_value);
    if (!same) fail("parse_real differs from the C library", text);
  }

  if (const std::optional<std::string> e_form = as_e_form(text)) {
    real e_value = unset_real<real>;
    if (textrec::parse_real(*e_form, e_value) != got || bits_of(e_value) != bits_of(value)) {
      fail("exponent form reads unlike its E form", text);
    }
  }
}

void check_count(const std::string& text) {
  std::int32_t value = unset_count;
  const parse_result got = textrec::parse_count(text, value);
  if (got != parse_result::ok && value != unset_count) fail("parse_count wrote on failure", text);
  if (!is_signed_digits(text)) {
    if (got != parse_result::bad_form) fail("parse_count accepts text that is not [sign] digits", text);
    return;
  }
  errno = 0;
  const long long c_value = std::strtoll(text.c_str(), nullptr, 10);
  const bool in_range = errno != ERANGE && c_value >= INT32_MIN && c_value <= INT32_MAX;
  if (!in_range) {
    if (got != parse_result::out_of_range) fail("parse_count accepts a value out of range", text);
  } else if (got != parse_result::ok || value != c_value) {
    fail("parse_count differs from strtoll", text);
  }
}

template <class real>
bool same_reading(parse_result got, real value, parse_result want, real wanted) {
  if (got != want) return false;
  if (got != parse_result::ok) return true;
  return std::isnan(wanted) ? std::isnan(value) : bits_of(value) == bits_of(wanted);
}

// The reader's entry on the text followed by `after` (as the next value or the buffer's
// padding may follow it), against the view.
template <class real>
void check_padded(const std::string& text, std::string_view after) {
  real from_view = unset_real<real>;
  const parse_result want = textrec::parse_real(text, from_view);
  std::string buffer = text;
  for (std::size_t i = 0; i < textrec::detail::short_value_limit; ++i) {
    buffer += after.empty() ? '9' : after[i % after.size()];
  }
  real padded = unset_real<real>;
  const parse_result got = textrec::detail::parse_real_padded(buffer.data(), text.size(), padded);
  if (!same_reading(got, padded, want, from_view)) fail("the padded entry reads unlike the view", text);
}

template <class real>
void check_built_value(const std::string& text, const std::string& e_form, bool well_formed, std::string_view rest) {
  real value = unset_real<real>;
  const parse_result got = textrec::parse_real(text, value);
  if (!well_formed) {
    if (got != parse_result::bad_form) fail("parse_real accepts an exponent without digits", text);
  } else {
    if (got != parse_result::ok) fail("parse_real rejects a short form", text);
    if (bits_of(value) != bits_of(c_conversion(e_form.c_str(), nullptr, real{}))) {
      fail("short form differs from the C library", text);
    }
  }
  check_padded<real>(text, rest);
}

// A value of the short and wide forms and a little beyond, built from the input: byte 0
// chooses the sign, the marker (E, e, D, d, Q, q, a bare sign, or no exponent) and the
// exponent's sign; byte 1 the number of digits after the leading zeros (1..32), byte 2
// the point's place (or none), byte 3 the number of exponent digits (0..4) and of
// leading zeros (0..15); the digits come from the bytes after them.
void check_short_form(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  std::size_t next = 4;
  auto digit = [&] { return static_cast<char>('0' + (next < size ? data[next++] % 10 : 0)); };
  const char* const signs[] = {"", "+", "-", ""};
  const char* const markers[] = {"E", "e", "D", "d", "Q", "q", "", nullptr};
  const std::string sign = signs[data[0] & 3];
  const char* const marker = markers[(data[0] >> 2) & 7];
  std::string exponent_sign = signs[(data[0] >> 5) & 3];
  const int zeros = data[3] / 5 % 16;
  const int digits = zeros + 1 + data[1] % 32;
  const int point = data[2] % (digits + 2);  // digits + 1: no point
  const int exponent_digits = data[3] % 5;

  std::string mantissa = sign;
  for (int i = 0; i < digits; ++i) {
    if (i == point) mantissa += '.';
    mantissa += i < zeros ? '0' : digit();
  }
  if (point == digits) mantissa += '.';
  std::string text = mantissa;
  std::string e_form = mantissa;
  if (marker != nullptr) {
    if (*marker == '\0' && exponent_sign.empty()) exponent_sign = "-";
    std::string exponent;
    for (int i = 0; i < exponent_digits; ++i) exponent += digit();
    text += marker + exponent_sign + exponent;
    e_form += "e" + exponent_sign + exponent;
  }
  const bool well_formed = marker == nullptr || exponent_digits > 0;

  const std::string_view rest(reinterpret_cast<const char*>(data) + next, size - next);
  check_built_value<float>(text, e_form, well_formed, rest);
  check_built_value<double>(text, e_form, well_formed, rest);
}

// Both classifiers on the first 16 bytes of the input (zeros past its end).
void check_classes(const std::uint8_t* data, std::size_t size) {
#if TEXTREC_HAS_SSE2
  textrec::detail::value_chunk chunk{0, 0};
  for (std::size_t i = std::min<std::size_t>(size, 16); i-- > 0;) {
    std::uint64_t& word = i < 8 ? chunk.low : chunk.high;
    word = (word << 8) | data[i];
  }
  const textrec::detail::value_classes fast = textrec::detail::classify_value_sse2(chunk);
  const textrec::detail::value_classes plain = textrec::detail::classify_value_portable(chunk);
  if (fast.digits != plain.digits || fast.points != plain.points || fast.markers != plain.markers ||
      fast.signs != plain.signs || fast.minus != plain.minus) {
    fail("the classifiers disagree",
         std::string_view(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 16)));
  }
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_real<float>(text);
  check_real<double>(text);
  check_count(text);
  check_padded<float>(text, "9.e-");
  check_padded<double>(text, "9.e-");
  check_short_form(data, size);
  check_classes(data, size);
  return 0;
}
