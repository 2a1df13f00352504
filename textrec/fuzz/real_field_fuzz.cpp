// SPDX-License-Identifier: MIT
// Fuzzes the field writer: every bit pattern gives exactly 16 characters, the digits
// the C library's exact printf gives for nine significant digits, and a field that
// reads back to the same bits (NaN aside, which is always "             NaN").
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "textrec/number_parse.h"
#include "textrec/real_field.h"

namespace {

[[noreturn]] void fail(const char* what, std::uint32_t bits, std::string_view field) {
  std::fprintf(stderr, "real_field_fuzz: %s for bits 0x%08x: \"%.*s\"\n", what, static_cast<unsigned>(bits),
               static_cast<int>(field.size()), field.data());
  std::abort();
}

std::string right_aligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The field as the format rules build it from printf's nine significant digits.
std::string expected_field(float x) {
  if (std::isnan(x)) return "             NaN";
  if (std::isinf(x)) return right_aligned(x < 0 ? "-Infinity" : "Infinity", textrec::real_field_width);
  const std::string sign = std::signbit(x) ? "-" : "";
  if (x == 0) return right_aligned(sign + "0.00000000", 12) + "    ";
  // "d.ddddddddE+nn" from the exact binary value, ties to even.
  char scientific[32];
  std::snprintf(scientific, sizeof scientific, "%.8E", static_cast<double>(std::fabs(x)));
  const std::string text = scientific;
  const std::string digits = text.substr(0, 1) + text.substr(2, 8);
  const int exponent = std::atoi(text.c_str() + 11);
  const float magnitude = std::fabs(x);
  if (magnitude >= 0.1f && magnitude < 1e9f) {
    const std::string fixed = exponent < 0 ? "0." + digits
                                           : digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                                                 digits.substr(static_cast<std::size_t>(exponent) + 1);
    return right_aligned(sign + fixed, 12) + "    ";
  }
  return right_aligned(sign + text, textrec::real_field_width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(std::uint32_t)) return 0;
  std::uint32_t bits = 0;
  std::memcpy(&bits, data, sizeof bits);
  float x = 0;
  std::memcpy(&x, &bits, sizeof x);

  // One guard character past the field catches a write beyond its width.
  char buffer[textrec::real_field_width + 1];
  std::memset(buffer, '#', sizeof buffer);
  textrec::format_real_field(x, buffer);
  const std::string_view field(buffer, textrec::real_field_width);
  if (buffer[textrec::real_field_width] != '#') fail("write past the field", bits, field);
  if (field != expected_field(x)) fail("field differs from the format rules", bits, field);
  if (std::isnan(x)) return 0;

  const std::size_t first = field.find_first_not_of(' ');
  const std::size_t last = field.find_last_not_of(' ');
  if (first == std::string_view::npos) fail("blank field", bits, field);
  float back = 0;
  if (textrec::parse_real(field.substr(first, last - first + 1), back) != textrec::parse_result::ok) {
    fail("field does not read back", bits, field);
  }
  std::uint32_t back_bits = 0;
  std::memcpy(&back_bits, &back, sizeof back_bits);
  if (back_bits != bits) fail("field reads back to other bits", bits, field);
  return 0;
}
