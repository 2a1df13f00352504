// SPDX-License-Identifier: MIT
// The curve library from another project: a monotone curve through five knots, its
// values, slopes and integral at a few abscissae, and a refusal handled as a value.
#include <cstdio>
#include <vector>

#include "textrec/curve.h"

int main() {
  const std::vector<float> x{0.0f, 1.0f, 2.0f, 3.0f, 4.0f};
  const std::vector<float> y{0.0f, 0.5f, 2.0f, 2.0f, 3.0f};
  const textrec::curve curve(x, y, {.method = textrec::curve_method::pchip, .outside = textrec::outside_rule::hold});

  const std::vector<float> at{-1.0f, 0.5f, 2.5f, 5.0f};
  const std::vector<float> values = curve.values(at);
  const std::vector<float> slopes = curve.evaluate(textrec::curve_quantity::first_derivative, at);
  const std::vector<float> areas = curve.evaluate(textrec::curve_quantity::integral, at);
  for (std::size_t i = 0; i < at.size(); ++i) {
    std::printf("%g %.9g %.9g %.9g\n", static_cast<double>(at[i]), static_cast<double>(values[i]),
                static_cast<double>(slopes[i]), static_cast<double>(areas[i]));
  }

  // Knots out of order are refused, as a value here (the constructor would throw).
  const std::vector<float> unsorted{0.0f, 2.0f, 1.0f};
  const textrec::fit_result refused = textrec::curve::fit(unsorted, std::vector<float>{1.0f, 2.0f, 3.0f});
  if (!refused.error) return 1;
  std::printf("%s\n", refused.error.message({.knots = "'unsorted'"}).c_str());
  return 0;
}
