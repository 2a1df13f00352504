// SPDX-License-Identifier: MIT
// Fuzzes the field writers: every bit pattern gives exactly 16 characters (25 for a
// double, from the first eight bytes), the digits the C library's exact printf gives
// for nine (seventeen) significant digits, and a field that reads back to the same bits
// (NaN aside, which is always "NaN" right-aligned).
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

[[noreturn]] void fail(const char* what, std::uint64_t bits, std::string_view field) {
  std::fprintf(stderr, "real_field_fuzz: %s for bits 0x%llx: \"%.*s\"\n", what, static_cast<unsigned long long>(bits),
               static_cast<int>(field.size()), field.data());
  std::abort();
}

std::string right_aligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// What tells the two fields apart.
struct field_shape {
  std::size_t width;
  int digits;          // significant digits
  double fixed_limit;  // fixed notation from the value nearest 0.1 to below this
  int exponent_digits;
};

constexpr field_shape single_shape{textrec::real_field_width, 9, 1e9, 2};
constexpr field_shape double_shape{textrec::double_field_width, 17, 1e17, 3};

// The field as the format rules build it from printf's significant digits.
template <class real>
std::string expected_field(real x, const field_shape& shape) {
  // fixed notation stands where the exponent's letter, sign and digits would not
  const std::size_t fixed_width = shape.width - static_cast<std::size_t>(shape.exponent_digits) - 2;
  const std::string tail(shape.width - fixed_width, ' ');
  if (std::isnan(x)) return right_aligned("NaN", shape.width);
  if (std::isinf(x)) return right_aligned(x < 0 ? "-Infinity" : "Infinity", shape.width);
  const std::string sign = std::signbit(x) ? "-" : "";
  if (x == 0) {
    return right_aligned(sign + "0." + std::string(static_cast<std::size_t>(shape.digits) - 1, '0'), fixed_width) +
           tail;
  }
  // "d.ddd...E+nn" from the exact binary value, ties to even.
  char scientific[48];
  std::snprintf(scientific, sizeof scientific, "%.*E", shape.digits - 1, static_cast<double>(std::fabs(x)));
  const std::string text = scientific;
  const auto digit_count = static_cast<std::size_t>(shape.digits);
  const std::string digits = text.substr(0, 1) + text.substr(2, digit_count - 1);
  const std::size_t marker = text.find('E');
  const int exponent = std::atoi(text.c_str() + marker + 1);
  const real magnitude = std::fabs(x);
  if (magnitude >= static_cast<real>(0.1) && static_cast<double>(magnitude) < shape.fixed_limit) {
    const std::string fixed = exponent < 0 ? "0." + digits
                                           : digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                                                 digits.substr(static_cast<std::size_t>(exponent) + 1);
    return right_aligned(sign + fixed, fixed_width) + tail;
  }
  char exponent_text[16];
  std::snprintf(exponent_text, sizeof exponent_text, "E%c%0*d", exponent < 0 ? '-' : '+', shape.exponent_digits,
                exponent < 0 ? -exponent : exponent);
  return right_aligned(sign + text.substr(0, marker) + exponent_text, shape.width);
}

template <class real, class bits_type>
void check_field(const std::uint8_t* data, const field_shape& shape, void (*format)(real, char*) noexcept) {
  bits_type bits = 0;
  std::memcpy(&bits, data, sizeof bits);
  real x = 0;
  std::memcpy(&x, &bits, sizeof x);

  // One guard character past the field catches a write beyond its width.
  char buffer[textrec::double_field_width + 1];
  std::memset(buffer, '#', sizeof buffer);
  format(x, buffer);
  const std::string_view field(buffer, shape.width);
  if (buffer[shape.width] != '#') fail("write past the field", bits, field);
  if (field != expected_field(x, shape)) fail("field differs from the format rules", bits, field);
  if (std::isnan(x)) return;

  const std::size_t first = field.find_first_not_of(' ');
  const std::size_t last = field.find_last_not_of(' ');
  if (first == std::string_view::npos) fail("blank field", bits, field);
  real back = 0;
  if (textrec::parse_real(field.substr(first, last - first + 1), back) != textrec::parse_result::ok) {
    fail("field does not read back", bits, field);
  }
  bits_type back_bits = 0;
  std::memcpy(&back_bits, &back, sizeof back_bits);
  if (back_bits != bits) fail("field reads back to other bits", bits, field);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= sizeof(std::uint32_t)) check_field<float, std::uint32_t>(data, single_shape, textrec::format_real_field);
  if (size >= sizeof(std::uint64_t)) {
    check_field<double, std::uint64_t>(data, double_shape, textrec::format_double_field);
  }
  return 0;
}
