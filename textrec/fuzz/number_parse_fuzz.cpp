// Fuzzes parse_real and parse_count against the C library: on plain decimal text
// (optional sign, digits with at most one point, optional E exponent) parse_real gives
// strtof's bits and parse_count gives strtoll's value within -2^31..2^31-1; any other
// text both accept reads the same; the library's own exponent forms (D, Q, a bare
// sign) read as the same text written with E.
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

constexpr float unset_real = 12345.6789f;
constexpr std::int32_t unset_count = 0x5a5a5a5a;

void check_real(const std::string& text) {
  float value = unset_real;
  const parse_result got = textrec::parse_real(text, value);
  if (got == parse_result::out_of_range) fail("parse_real returned out_of_range", text);
  if (got != parse_result::ok && bits_of(value) != bits_of(unset_real)) fail("parse_real wrote on failure", text);

  char* end = nullptr;
  const float c_value = std::strtof(text.c_str(), &end);
  const bool c_accepts = !text.empty() && end == text.c_str() + text.size();
  if (is_plain_decimal(text)) {
    if (!c_accepts) fail("strtof rejects plain decimal", text);
    if (got != parse_result::ok) fail("parse_real rejects plain decimal", text);
  }
  if (got == parse_result::ok && c_accepts) {
    const bool same = std::isnan(value) ? std::isnan(c_value) : bits_of(value) == bits_of(c_value);
    if (!same) fail("parse_real differs from strtof", text);
  }

  if (const std::optional<std::string> e_form = as_e_form(text)) {
    float e_value = unset_real;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_real(text);
  check_count(text);
  return 0;
}
