// SPDX-License-Identifier: MIT
// The double field's rule laid out from the C library's correctly rounded %.16e digits,
// apart from the writer: the reference of the field test and of the random check.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace textrec_test {

inline std::string double_field_by_the_rule(double x) {
  const double m = std::fabs(x);
  if (std::isnan(x)) return std::string(22, ' ') + "NaN";
  if (std::isinf(x)) return x < 0 ? std::string(16, ' ') + "-Infinity" : std::string(17, ' ') + "Infinity";
  if (m == 0) return std::signbit(x) ? " -0.0000000000000000     " : "  0.0000000000000000     ";
  char printed[40];
  std::snprintf(printed, sizeof printed, "%.16e", m);
  const std::string digits = printed[0] + std::string(printed + 2, 16);
  const int exponent = std::atoi(printed + 19);
  const std::string sign = x < 0 ? "-" : "";
  if (m >= 0.1 && m < 1e17) {
    const std::string text = sign + (exponent < 0 ? "0." + digits
                                                  : digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                                                        digits.substr(static_cast<std::size_t>(exponent) + 1));
    return std::string(20 - text.size(), ' ') + text + "     ";
  }
  char exponent_text[16];
  std::snprintf(exponent_text, sizeof exponent_text, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  const std::string text = sign + digits.substr(0, 1) + "." + digits.substr(1) + exponent_text;
  return std::string(25 - text.size(), ' ') + text;
}

}  // namespace textrec_test
