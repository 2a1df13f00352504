// SPDX-License-Identifier: MIT
#include "curve_engine/curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "curve_engine/spline.h"
#include "random_abscissae.h"

namespace {

using knotcurve::end_condition;
using knotcurve::end_kind;
using knotcurve::fitted_curve;
using knotcurve::method_kind;

constexpr double epsilon = 0x1p-24;  // half a unit in the last place of a Real near 1

template <typename Real>
struct basic_knots {
  std::vector<Real> x;
  std::vector<Real> y;
  [[nodiscard]] Real xs(std::int32_t i) const { return x[static_cast<std::size_t>(i)]; }
  [[nodiscard]] Real ys(std::int32_t i) const { return y[static_cast<std::size_t>(i)]; }
  [[nodiscard]] std::int32_t n() const { return static_cast<std::int32_t>(x.size()) - 1; }
  [[nodiscard]] double scale() const {
    double largest = 0;
    for (const Real v : y) largest = std::max(largest, std::fabs(static_cast<double>(v)));
    return std::max(largest, 1.0);
  }
};
using knots = basic_knots<float>;

// Random knots: widths from 0.25 to 1 (a ratio of 4 at most), ordinates from -10 to 10, or
// rising by 0 to 5 a knot (with flat stretches) when monotone.
knots random_knots(std::mt19937& random, std::size_t count, bool monotone) {
  std::uniform_real_distribution<float> gap(0.25f, 1.0f);
  std::uniform_real_distribution<float> ordinate(-10.0f, 10.0f);
  std::uniform_real_distribution<float> rise(0.0f, 5.0f);
  knots k;
  float at = static_cast<float>(random() % 7) - 3.0f;
  float level = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    k.x.push_back(at);
    at = at + gap(random);
    if (monotone) {
      k.y.push_back(level);
      if (random() % 4 != 0) level = level + rise(random);
    } else {
      k.y.push_back(ordinate(random));
    }
  }
  return k;
}

struct fit_case {
  const char* name;
  method_kind method;
  end_condition ends;
  std::size_t fewest_knots;
};

const fit_case every_fit[] = {
    {"natural spline", method_kind::spline, {end_kind::natural, 0, 0}, 2},
    {"clamped spline", method_kind::spline, {end_kind::clamped, 1.5f, -2.25f}, 2},
    {"not-a-knot spline", method_kind::spline, {end_kind::not_a_knot, 0, 0}, 2},
    {"periodic spline", method_kind::spline, {end_kind::periodic, 0, 0}, 2},
    {"pchip", method_kind::pchip, {}, 2},
    {"steffen", method_kind::steffen, {}, 2},
    {"makima", method_kind::makima, {}, 2},
};

// Knot sets of every size from the fewest a fit takes to a dozen, then a few larger ones.
template <typename check>
void for_random_knots(std::uint32_t seed, bool monotone, bool periodic, check&& body) {
  std::mt19937 random(seed);
  for (std::size_t count = 2; count < 60; count += count < 12 ? 1 : 11) {
    for (int trial = 0; trial < 20; ++trial) {
      knots k = random_knots(random, count, monotone);
      if (periodic) k.y.back() = k.y.front();
      SCOPED_TRACE(std::to_string(count) + " knots, trial " + std::to_string(trial));
      body(k);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// ---- the curve passes through every knot

TEST(FittedCurve, PassesThroughEveryKnot) {
  for (const fit_case& c : every_fit) {
    SCOPED_TRACE(c.name);
    for_random_knots(1, false, c.ends.kind == end_kind::periodic, [&](const knots& k) {
      const fitted_curve curve(k.n(), k.x.data(), k.y.data(), c.method, c.ends, false);
      // A knot is met from the interval that begins there, the last from the last interval;
      // the spline's form is evaluated from both ends of its interval, so a few roundings
      // of the largest ordinate's size stand between it and the knot.
      const double bound = 16 * epsilon * k.scale();
      for (std::int32_t i = 0; i <= k.n(); ++i) {
        const std::int32_t interval = std::min(i, k.n() - 1);
        EXPECT_NEAR(curve.value(interval, k.xs(i)), k.ys(i), bound) << "knot " << i;
      }
    });
  }
}

// ---- the end conditions

TEST(FittedCurve, ClampedEndSlopesAreTheGivenOnes) {
  const end_condition slopes[] = {
      {end_kind::clamped, 0, 0}, {end_kind::clamped, 3, -7}, {end_kind::clamped, -40, 0.5f}};
  for (const end_condition& ends : slopes) {
    SCOPED_TRACE("slopes " + std::to_string(ends.start_slope) + ", " + std::to_string(ends.end_slope));
    for_random_knots(2, false, false, [&](const knots& k) {
      const fitted_curve curve(k.n(), k.x.data(), k.y.data(), method_kind::spline, ends, false);
      // Slopes of the data reach 80; the derivative's form sums terms of that size.
      const double bound = 64 * epsilon * (k.scale() * 8 + std::fabs(ends.start_slope) + std::fabs(ends.end_slope));
      EXPECT_NEAR(curve.first_derivative(0, k.x.front()), ends.start_slope, bound);
      EXPECT_NEAR(curve.first_derivative(k.n() - 1, k.x.back()), ends.end_slope, bound);
    });
  }
}

TEST(FittedCurve, NotAKnotHasAContinuousThirdDerivativeAtTheSecondAndNextToLastKnots) {
  for_random_knots(3, false, false, [&](const knots& k) {
    if (k.n() < 3) return;  // one polynomial throughout
    const fitted_curve curve(k.n(), k.x.data(), k.y.data(), method_kind::spline, {end_kind::not_a_knot, 0, 0}, false);
    const auto p = curve.at_knots();
    const auto third = [&](std::int32_t i) {  // on interval i
      const auto at = [&](std::int32_t j) { return static_cast<double>(p[static_cast<std::size_t>(j)]); };
      return (at(i + 1) - at(i)) / (static_cast<double>(k.xs(i + 1)) - k.xs(i));
    };
    // second derivatives of up to 6 * 80 / 0.25, over widths down to 0.25
    const double bound = 4096 * epsilon * k.scale() * 32;
    EXPECT_NEAR(third(0), third(1), bound) << "second knot";
    EXPECT_NEAR(third(k.n() - 2), third(k.n() - 1), bound) << "next-to-last knot";
  });
}

TEST(FittedCurve, PeriodicValueSlopeAndCurvatureAgreeAtTheEnds) {
  for_random_knots(4, false, true, [&](const knots& k) {
    const fitted_curve curve(k.n(), k.x.data(), k.y.data(), method_kind::spline, {end_kind::periodic, 0, 0}, false);
    const float first = k.x.front();
    const float last = k.x.back();
    const std::int32_t end = k.n() - 1;
    const double bound = 256 * epsilon * k.scale() * 32;
    EXPECT_NEAR(curve.value(0, first), curve.value(end, last), 16 * epsilon * k.scale());
    EXPECT_NEAR(curve.first_derivative(0, first), curve.first_derivative(end, last), bound);
    EXPECT_NEAR(curve.second_derivative(0, first), curve.second_derivative(end, last), bound);
  });
}

// ---- shape

// Values at 50 points an interval never fall, beyond the rounding of the value itself.
TEST(FittedCurve, MonotoneMethodsAreMonotoneOnMonotoneData) {
  for (const method_kind method : {method_kind::pchip, method_kind::steffen}) {
    SCOPED_TRACE(method == method_kind::pchip ? "pchip" : "steffen");
    for_random_knots(5, true, false, [&](const knots& k) {
      const fitted_curve curve(k.n(), k.x.data(), k.y.data(), method, {}, false);
      float before = curve.value(0, k.xs(0));
      for (std::int32_t i = 0; i < k.n(); ++i) {
        for (int step = 1; step <= 50; ++step) {
          const float at = k.xs(i) + (k.xs(i + 1) - k.xs(i)) * static_cast<float>(step) / 50.0f;
          const float value = curve.value(i, at);
          ASSERT_GE(value, before - 8 * epsilon * k.scale()) << "interval " << i << ", at " << at;
          before = value;
        }
      }
    });
  }
}

// The modified Akima cubic promises less than monotony: no overshoot where the data is
// flat, that is where three knots in a row are equal the slope there is zero, and the
// interval between four equal knots is flat.
TEST(FittedCurve, MakimaIsFlatWhereTheDataIsFlat) {
  for_random_knots(6, true, false, [&](const knots& k) {
    const fitted_curve curve(k.n(), k.x.data(), k.y.data(), method_kind::makima, {}, false);
    const auto slopes = curve.at_knots();
    for (std::int32_t i = 1; i < k.n(); ++i) {
      if (k.ys(i - 1) == k.ys(i) && k.ys(i) == k.ys(i + 1)) {
        EXPECT_EQ(slopes[static_cast<std::size_t>(i)], 0.0f) << "knot " << i;
      }
    }
    for (std::int32_t i = 1; i + 2 <= k.n(); ++i) {
      if (k.ys(i - 1) != k.ys(i) || k.ys(i) != k.ys(i + 1) || k.ys(i + 1) != k.ys(i + 2)) continue;
      const float middle = k.xs(i) + (k.xs(i + 1) - k.xs(i)) * 0.37f;
      EXPECT_EQ(curve.value(i, middle), k.ys(i)) << "interval " << i;
    }
  });
}

// ---- the integral

// Simpson's rule is exact for a cubic, so the integral's growth across a part of one
// interval must equal it: the integral's derivative is the curve.
TEST(FittedCurve, TheIntegralsDerivativeIsTheCurve) {
  for (const fit_case& c : every_fit) {
    SCOPED_TRACE(c.name);
    for_random_knots(7, false, c.ends.kind == end_kind::periodic, [&](const knots& k) {
      const fitted_curve curve(k.n(), k.x.data(), k.y.data(), c.method, c.ends, true);
      for (std::int32_t i = 0; i < k.n(); ++i) {
        const float a = k.xs(i) + (k.xs(i + 1) - k.xs(i)) * 0.125f;
        const float b = k.xs(i) + (k.xs(i + 1) - k.xs(i)) * 0.875f;
        const float m = (a + b) / 2.0f;
        const double simpson =
            (static_cast<double>(b) - a) / 6 * (curve.value(i, a) + 4.0 * curve.value(i, m) + curve.value(i, b));
        const double growth = static_cast<double>(curve.integral(i, b)) - curve.integral(i, a);
        // the integral so far is up to the knot count times the largest ordinate
        EXPECT_NEAR(growth, simpson, 64 * epsilon * k.scale() * (k.n() + 1)) << "interval " << i;
      }
      EXPECT_EQ(curve.integral(0, k.xs(0)), 0.0f) << "from the first knot";
    });
  }
}

// ---- against a long-double reference

// The same curves in long double from their definitions: the spline from its full
// system (p at every knot, the end conditions as equations, solved by Gaussian
// elimination), the Hermite methods from their slope rules.
using real = long double;

std::vector<real> solve(std::vector<std::vector<real>> a, std::vector<real> b) {
  const std::size_t m = b.size();
  for (std::size_t col = 0; col < m; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < m; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (std::size_t r = col + 1; r < m; ++r) {
      const real f = a[r][col] / a[col][col];
      for (std::size_t j = col; j < m; ++j) a[r][j] -= f * a[col][j];
      b[r] -= f * b[col];
    }
  }
  std::vector<real> solution(m);
  for (std::size_t r = m; r-- > 0;) {
    real sum = b[r];
    for (std::size_t j = r + 1; j < m; ++j) sum -= a[r][j] * solution[j];
    solution[r] = sum / a[r][r];
  }
  return solution;
}

struct reference_curve {
  std::vector<real> x, y, f;  // f: second derivatives (spline) or slopes
  bool spline;
  std::vector<real> to_knot;  // the integral from x[0] to each knot, once integrate() ran

  // The cubic on interval k about x[k]: y[k] + c1 t + c2 t^2 + c3 t^3, t = X - x[k].
  [[nodiscard]] std::array<real, 4> coefficients(std::size_t k) const {
    const real h = x[k + 1] - x[k];
    const real s = (y[k + 1] - y[k]) / h;
    if (spline) return {y[k], s - h * (2 * f[k] + f[k + 1]) / 6, f[k] / 2, (f[k + 1] - f[k]) / (6 * h)};
    return {y[k], f[k], (3 * s - 2 * f[k] - f[k + 1]) / h, (f[k] + f[k + 1] - 2 * s) / (h * h)};
  }
  [[nodiscard]] real value(std::size_t k, real at) const {
    const auto c = coefficients(k);
    const real t = at - x[k];
    return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
  }
  [[nodiscard]] real first(std::size_t k, real at) const {
    const auto c = coefficients(k);
    const real t = at - x[k];
    return c[1] + t * (2 * c[2] + t * 3 * c[3]);
  }
  [[nodiscard]] real second(std::size_t k, real at) const {
    const auto c = coefficients(k);
    return 2 * c[2] + 6 * c[3] * (at - x[k]);
  }
  [[nodiscard]] real partial(std::size_t k, real at) const {
    const auto c = coefficients(k);
    const real t = at - x[k];
    return t * (c[0] + t * (c[1] / 2 + t * (c[2] / 3 + t * c[3] / 4)));
  }
  void integrate() {
    to_knot.assign(x.size(), 0);
    for (std::size_t k = 0; k + 1 < x.size(); ++k) to_knot[k + 1] = to_knot[k] + partial(k, x[k + 1]);
  }
  [[nodiscard]] real integral(std::size_t k, real at) const { return to_knot[k] + partial(k, at); }
};

reference_curve reference_of(const std::vector<real>& x, const std::vector<real>& y, const fit_case& c);

template <typename Real>
reference_curve reference(const basic_knots<Real>& k, const fit_case& c) {
  return reference_of({k.x.begin(), k.x.end()}, {k.y.begin(), k.y.end()}, c);
}

int sign_of(real v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

reference_curve reference_of(const std::vector<real>& x, const std::vector<real>& y, const fit_case& c) {
  reference_curve r{x, y, {}, c.method == method_kind::spline, {}};
  const std::size_t n = x.size() - 1;
  std::vector<real> h(n), s(n);
  for (std::size_t i = 0; i < n; ++i) {
    h[i] = r.x[i + 1] - r.x[i];
    s[i] = (r.y[i + 1] - r.y[i]) / h[i];
  }
  if (r.spline) {
    std::vector<std::vector<real>> a(n + 1, std::vector<real>(n + 1, 0));
    std::vector<real> b(n + 1, 0);
    for (std::size_t i = 1; i < n; ++i) {
      a[i][i - 1] = h[i - 1];
      a[i][i] = 2 * (h[i - 1] + h[i]);
      a[i][i + 1] = h[i];
      b[i] = 6 * (s[i] - s[i - 1]);
    }
    switch (c.ends.kind) {
      case end_kind::natural:
        a[0][0] = a[n][n] = 1;
        break;
      case end_kind::clamped:
        a[0][0] = 2 * h[0];
        a[0][1] = h[0];
        b[0] = 6 * (s[0] - c.ends.start_slope);
        a[n][n - 1] = h[n - 1];
        a[n][n] = 2 * h[n - 1];
        b[n] = 6 * (c.ends.end_slope - s[n - 1]);
        break;
      case end_kind::not_a_knot:
        if (n < 3) {  // one polynomial: equal second derivatives (and zero for a line)
          for (std::size_t i = 0; i <= n; ++i) a[i].assign(n + 1, 0);
          a[0][0] = 1;
          b[0] = n == 2 ? 2 * (s[1] - s[0]) / (h[0] + h[1]) : 0;
          for (std::size_t i = 1; i <= n; ++i) {
            a[i][i - 1] = 1;
            a[i][i] = -1;
            b[i] = 0;
          }
          break;
        }
        a[0][0] = h[1];
        a[0][1] = -(h[0] + h[1]);
        a[0][2] = h[0];
        a[n][n - 2] = h[n - 1];
        a[n][n - 1] = -(h[n - 2] + h[n - 1]);
        a[n][n] = h[n - 2];
        break;
      case end_kind::periodic:
        // p(n) = p(0), and the equation of knot 0 goes round the cycle
        a[n][0] = 1;
        a[n][n] = -1;
        if (n == 1) {
          a[0][0] = 1;
          break;
        }
        a[0][n - 1] = h[n - 1];
        a[0][0] = 2 * (h[n - 1] + h[0]);
        a[0][1] += h[0];
        b[0] = 6 * (s[0] - s[n - 1]);
        break;
    }
    r.f = solve(a, b);
    return r;
  }
  r.f.assign(n + 1, 0);
  if (n == 1) {
    r.f[0] = r.f[1] = s[0];
    return r;
  }
  switch (c.method) {
    case method_kind::spline:
      break;
    case method_kind::pchip: {
      for (std::size_t i = 1; i < n; ++i) {
        if (sign_of(s[i - 1]) * sign_of(s[i]) <= 0) continue;
        const real w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
        r.f[i] = (w1 + w2) / (w1 / s[i - 1] + w2 / s[i]);
      }
      const auto end = [](real h0, real s0, real h1, real s1) {
        real d = ((2 * h0 + h1) * s0 - h0 * s1) / (h0 + h1);
        if (sign_of(d) != sign_of(s0)) return real(0);
        if (sign_of(s0) != sign_of(s1) && std::fabs(d) > std::fabs(3 * s0)) return 3 * s0;
        return d;
      };
      r.f[0] = end(h[0], s[0], h[1], s[1]);
      r.f[n] = end(h[n - 1], s[n - 1], h[n - 2], s[n - 2]);
      break;
    }
    case method_kind::steffen: {
      for (std::size_t i = 1; i < n; ++i) {
        const real p = (s[i - 1] * h[i] + s[i] * h[i - 1]) / (h[i - 1] + h[i]);
        r.f[i] =
            (sign_of(s[i - 1]) + sign_of(s[i])) * std::min({std::fabs(s[i - 1]), std::fabs(s[i]), std::fabs(p) / 2});
      }
      const auto end = [](real h0, real s0, real h1, real s1) {
        const real p = s0 * (1 + h0 / (h0 + h1)) - s1 * h0 / (h0 + h1);
        if (p * s0 <= 0) return real(0);
        if (std::fabs(p) > 2 * std::fabs(s0)) return 2 * s0;
        return p;
      };
      r.f[0] = end(h[0], s[0], h[1], s[1]);
      r.f[n] = end(h[n - 1], s[n - 1], h[n - 2], s[n - 2]);
      break;
    }
    case method_kind::makima: {
      std::vector<real> e(n + 4);
      for (std::size_t i = 0; i < n; ++i) e[i + 2] = s[i];
      e[1] = 2 * e[2] - e[3];
      e[0] = 2 * e[1] - e[2];
      e[n + 2] = 2 * e[n + 1] - e[n];
      e[n + 3] = 2 * e[n + 2] - e[n + 1];
      for (std::size_t i = 0; i <= n; ++i) {
        const real w1 = std::fabs(e[i + 3] - e[i + 2]) + std::fabs(e[i + 3] + e[i + 2]) / 2;
        const real w2 = std::fabs(e[i + 1] - e[i]) + std::fabs(e[i + 1] + e[i]) / 2;
        r.f[i] = w1 + w2 == 0 ? (e[i + 1] + e[i + 2]) / 2 : (w1 * e[i + 1] + w2 * e[i + 2]) / (w1 + w2);
      }
      break;
    }
  }
  return r;
}

// Every fit is well conditioned on these knots (widths within a factor of 4, so the
// spline's system is diagonally dominant by at least a third), so the single-precision
// curve stays within a few hundred roundings of the largest ordinate: each Real operation
// errs by at most epsilon relatively, the solve's errors are damped by the dominance,
// and slopes of up to 80 over widths of up to 1 make each term of the evaluation up to
// 8 times the ordinates' size. The bound, 512 epsilon times the largest ordinate, is
// about 3e-5 of it.
TEST(FittedCurve, AgreesWithALongDoubleReference) {
  for (const fit_case& c : every_fit) {
    SCOPED_TRACE(c.name);
    for_random_knots(8, false, c.ends.kind == end_kind::periodic, [&](const knots& k) {
      const fitted_curve curve(k.n(), k.x.data(), k.y.data(), c.method, c.ends, false);
      const reference_curve want = reference(k, c);
      const double bound = 512 * epsilon * k.scale();
      for (std::int32_t i = 0; i < k.n(); ++i) {
        for (const float part : {0.0f, 0.3f, 0.5f, 0.9f}) {
          const float at = k.xs(i) + (k.xs(i + 1) - k.xs(i)) * part;
          ASSERT_NEAR(curve.value(i, at), static_cast<double>(want.value(static_cast<std::size_t>(i), at)), bound)
              << "interval " << i << " at " << at;
        }
      }
    });
  }
}

// ---- accuracy on awkward knots, against the long-double reference

// Errors in units of the last place of the curve's scale: |error| / (scale * 2^-23) for a
// Real, / (scale * 2^-52) for a double, the scale being the largest magnitude the reference takes in the column concerned.
template <typename Real = float>
double ulps(double error, double scale) {
  return std::fabs(error) / (scale * static_cast<double>(std::numeric_limits<Real>::epsilon()));
}

// Knots with the widths of one scale from 1e-6 to 1e6, a spread of 4 between them,
// each end width 1e-4 to 1e4 times its neighbour's, and ordinates with flat stretches
// and steps.
template <typename Real = float>
basic_knots<Real> awkward_knots(std::mt19937& random, std::size_t count) {
  std::uniform_real_distribution<Real> unit(0, 1);
  const Real scale = std::pow(Real(10), Real(-6) + Real(12) * unit(random));
  std::vector<Real> widths(count - 1);
  for (Real& w : widths) w = scale * (Real(0.25) + Real(0.75) * unit(random));
  if (count >= 4) {
    widths.front() = widths[1] * std::pow(Real(10), Real(-4) + Real(8) * unit(random));
    widths.back() = widths[count - 3] * std::pow(Real(10), Real(-4) + Real(8) * unit(random));
  }
  basic_knots<Real> k;
  Real at = 0;
  Real level = Real(20) * unit(random) - Real(10);
  for (std::size_t i = 0; i < count; ++i) {
    k.x.push_back(at);
    k.y.push_back(level);
    if (i + 1 < count) at = std::max(at + widths[i], std::nextafter(at, INFINITY));
    switch (random() % 5) {
      case 0:  // flat
        break;
      case 1:  // a step
        level = level + (random() % 2 == 0 ? Real(10) : Real(-10));
        break;
      default:
        level = Real(20) * unit(random) - Real(10);
    }
  }
  return k;
}

// The curves through the knots with one ordinate moved by half a unit in its last
// place, one curve for each knot: the sum of their distances from the exact curve is
// how far the rounding of the data alone can move it (to first order).
template <typename Real>
std::vector<reference_curve> moved_references(const basic_knots<Real>& k, const fit_case& c) {
  std::vector<reference_curve> moved;
  for (std::size_t i = 0; i < k.y.size(); ++i) {
    if (k.y[i] == 0) continue;
    std::vector<real> y(k.y.begin(), k.y.end());
    y[i] += std::ldexp(real(1), std::ilogb(k.y[i]) - std::numeric_limits<Real>::digits);
    if (c.ends.kind == end_kind::periodic) y.back() = y.front() = y[i];
    moved.push_back(reference_of({k.x.begin(), k.x.end()}, y, c));
    moved.back().integrate();
  }
  return moved;
}

// The worst error of each column (value, first and second derivative, integral) over
// many knot sets, in ulps of the column's scale, and the same less the data's part:
// error / (1 + sway), sway being how far the data's own rounding moves the exact column,
// in the same ulps.
struct worst_errors {
  double plain[4] = {0, 0, 0, 0};
  double beyond_data[4] = {0, 0, 0, 0};
};

// Compares every column of the fit on `k` with the reference at points across each
// interval, both knots and the abscissae next to them included.
template <typename Real>
void measure(const basic_knots<Real>& k, const fit_case& c, worst_errors& worst) {
  const textrec::basic_end_condition<Real> ends{c.ends.kind, c.ends.start_slope, c.ends.end_slope};
  const fitted_curve curve(k.n(), k.x.data(), k.y.data(), c.method, ends, true);
  reference_curve want = reference(k, c);
  want.integrate();
  const std::vector<reference_curve> moved = moved_references(k, c);
  const auto columns_of = [](const reference_curve& r, std::size_t i, real at) {
    return std::array<double, 4>{static_cast<double>(r.value(i, at)), static_cast<double>(r.first(i, at)),
                                 static_cast<double>(r.second(i, at)), static_cast<double>(r.integral(i, at))};
  };
  struct point {
    std::int32_t interval;
    Real at;
    std::array<double, 4> got, want, sway;
  };
  std::vector<point> points;
  for (std::int32_t i = 0; i < k.n(); ++i) {
    const Real a = k.xs(i);
    const Real b = k.xs(i + 1);
    for (const Real at : {a, std::nextafter(a, b), std::clamp(a + (b - a) * Real(0.25), a, b),
                          std::clamp(a + (b - a) * Real(0.5), a, b), std::clamp(a + (b - a) * Real(0.75), a, b),
                          std::nextafter(b, a), b}) {
      Real got[5];
      curve.evaluate(i, at, true, true, got);
      const auto interval = static_cast<std::size_t>(i);
      point p{i,
              at,
              {static_cast<double>(got[0]), static_cast<double>(got[1]), static_cast<double>(got[2]),
               static_cast<double>(got[3])},
              columns_of(want, interval, at),
              {0, 0, 0, 0}};
      for (const reference_curve& m : moved) {
        const auto other = columns_of(m, interval, at);
        for (std::size_t j = 0; j < 4; ++j) p.sway[j] += std::fabs(other[j] - p.want[j]);
      }
      points.push_back(p);
    }
  }
  // A derivative's scale is at least what one unit of the value's makes of it across the
  // interval: a straight line's second derivative is zero, its rounding is not.
  std::array<double, 4> scale = {0, 0, 0, 0};
  for (const point& p : points) {
    for (std::size_t j = 0; j < 4; ++j) scale[j] = std::max(scale[j], std::fabs(p.want[j]));
  }
  for (const point& p : points) {
    const double w = static_cast<double>(k.xs(p.interval + 1)) - static_cast<double>(k.xs(p.interval));
    const double column_scale[4] = {scale[0], std::max(scale[1], scale[0] / w), std::max(scale[2], scale[0] / w / w),
                                    scale[3]};
    for (std::size_t j = 0; j < 4; ++j) {
      const double error = ulps<Real>(p.got[j] - p.want[j], column_scale[j]);
      const double sway = ulps<Real>(p.sway[j], column_scale[j]);
      worst.plain[j] = std::max(worst.plain[j], error);
      worst.beyond_data[j] = std::max(worst.beyond_data[j], error / (1 + sway));
    }
  }
}

// Every fit on awkward knots, against the exact curve of the same Reals. Each column's
// error, in ulps of its scale, is bounded beyond what half an ulp of the ordinates can
// move the exact curve by (the part no single-precision arithmetic can remove). Where
// an end width differs much from its neighbour's, the not-a-knot curve on the end
// interval follows the cubic of the short one far past it, and the data's rounding
// alone then moves it by hundreds of ulps: hence the bounds relative to that sway.
// Measured worst (beyond the data's sway): natural 13.6, clamped 5.1, not-a-knot 32.7,
// periodic 1.5, pchip and steffen 7.4 (the second derivative), makima 7.4.
// Every fit of every_fit on awkward knots of the element type, each column's worst error
// held to bound[f] (in the order of every_fit).
template <typename Real>
void expect_within_on_awkward_knots(const double (&bound)[std::size(every_fit)]) {
  const char* const column[] = {"value", "first derivative", "second derivative", "integral"};
  for (std::size_t f = 0; f < std::size(every_fit); ++f) {
    const fit_case& c = every_fit[f];
    SCOPED_TRACE(c.name);
    std::mt19937 random(11);
    worst_errors worst;
    for (const std::size_t count : {2u, 3u, 4u, 5u, 6u, 8u, 12u, 24u}) {
      for (int trial = 0; trial < 300; ++trial) {
        basic_knots<Real> k = awkward_knots<Real>(random, count);
        if (c.ends.kind == end_kind::periodic) k.y.back() = k.y.front();
        measure(k, c, worst);
      }
    }
    std::printf("%-18s", c.name);
    for (std::size_t j = 0; j < 4; ++j)
      std::printf("  %s %.1f (%.1f)", column[j], worst.plain[j], worst.beyond_data[j]);
    std::printf(" ulps\n");
    for (std::size_t j = 0; j < 4; ++j) EXPECT_LE(worst.beyond_data[j], bound[f]) << column[j];
  }
}

TEST(FittedCurve, EveryColumnWithinAFewUlpsOfTheExactCurveOnAwkwardKnots) {
  // ulps of the column's scale, times 1 + the data's sway, in the order of every_fit
  expect_within_on_awkward_knots<float>({24, 16, 48, 16, 12, 12, 12});
}

// The same in double precision, on knots whose widths and ordinates use all 53 bits,
// against the same long-double reference, whose 11 bits more than a double leave its own
// error far below the data's sway (the bounds are unchanged against a 113-bit reference).
// Measured worst (beyond the data's sway): natural 9.3, clamped 5.4, not-a-knot 206 (its
// end rows amplify the rounding of the widths, which the sway of the ordinates does not
// count, where an end width is 10^4 times its neighbour's), periodic 1.0, pchip, steffen
// and makima 9.0 (the second derivative).
TEST(FittedCurve, DoublePrecisionWithinAFewUlpsOfTheExactCurveOnAwkwardKnots) {
  // ulps of a double at the column's scale (2^-52 of it), times 1 + the data's sway
  expect_within_on_awkward_knots<double>({24, 16, 320, 16, 16, 16, 16});
}

// The knots of the first interval 10^4 times as wide as the second's: the rows that
// eliminated the end conditions lost four digits here (6264.944 for 6265.326). The
// exact value of the curve through these Reals at the Real nearest 0.422, from the
// system solved in rational arithmetic, is 6265.325615389297.
TEST(FittedCurve, NotAKnotKeepsItsDigitsBesideAnEndIntervalOfAnotherWidth) {
  const std::vector<float> x = {0, 1, 1.0001f, 2, 3, 4};
  const std::vector<float> y = {0, 1, 0, 1, 0, 1};
  const fitted_curve curve(5, x.data(), y.data(), method_kind::spline, {end_kind::not_a_knot, 0, 0}, false);
  const double scale = 6265.3;  // the curve's largest magnitude is at least this value
  EXPECT_NEAR(curve.value(0, 0.422f), 6265.325615389297, 8 * scale * 0x1p-23);  // 8 ulps
}

// Knots on which a power form in X - x(k) divides by w * w or an ordinate by w and
// leaves the reals, although the curve is small: every column finite and close to the
// exact curve, for every fit that takes the knots (the natural spline's value keeps its
// formula, which the run refuses on such knots: below).
TEST(FittedCurve, TinyWidthsFlatDataAndLargeOrdinatesGiveTheFiniteCurve) {
  const knots sets[] = {
      {{0, 1e-15f, 1, 2}, {0, 1, 2, 3}},                                           // a tiny first width
      {{0, 1e-30f, 1, 2}, {3, 3, 3, 3}},                                           // flat data over a width of 1e-30
      {{-1, -1e-30f, 0, 1e-30f, 1}, {5, 5, 5, 5, 5}},                              // two tiny widths inside
      {{0, 1e-5f, 2e-5f, 3e-5f}, {1e34f, 1.00001e34f, 1.00002e34f, 1.00003e34f}},  // large ordinates
      {{0, 1e-5f, 2e-5f, 3e-5f}, {1e34f, 1e34f, 1e34f, 1e34f}},
  };
  for (const fit_case& c : every_fit) {
    SCOPED_TRACE(c.name);
    for (std::size_t i = 0; i < std::size(sets); ++i) {
      const knots& k = sets[i];
      SCOPED_TRACE("knot set " + std::to_string(i + 1));
      if (c.ends.kind == end_kind::periodic && k.y.front() != k.y.back()) continue;
      const fitted_curve curve(k.n(), k.x.data(), k.y.data(), c.method, c.ends, true);
      // Slopes of 1.5 and -2.25 at the ends of ordinates rising at 1e34 bend the clamped
      // spline by more than the largest Real: the run refuses that fit.
      const auto fit = curve.at_knots();
      if (!std::all_of(fit.begin(), fit.end(), [](float v) { return std::isfinite(v); })) {
        EXPECT_EQ(c.ends.kind, end_kind::clamped);
        continue;
      }
      for (std::int32_t j = 0; j < k.n(); ++j) {
        for (const float part : {0.0f, 0.5f, 1.0f}) {
          const float at = k.xs(j) + (k.xs(j + 1) - k.xs(j)) * part;
          float got[5];
          curve.evaluate(j, at, true, true, got);
          const bool natural = c.ends.kind == end_kind::natural && c.method == method_kind::spline;
          for (std::size_t column = natural ? 1 : 0; column < 4; ++column) {
            EXPECT_TRUE(std::isfinite(got[column])) << "interval " << j << " at " << at << ", column " << column;
          }
        }
      }
      worst_errors worst;
      measure(k, c, worst);
      for (std::size_t j = c.ends.kind == end_kind::natural && c.method == method_kind::spline ? 1 : 0; j < 4; ++j) {
        EXPECT_LE(worst.beyond_data[j], 32) << "column " << j;  // ulps of the column's scale
      }
    }
  }
}

TEST(FittedCurve, TheNaturalSplinesValueFormulaSaysWhereItOverflows) {
  const knots fine = {{0, 1e-5f, 2e-5f, 3e-5f}, {1e30f, 1e30f, 1e30f, 1e30f}};
  const knots large = {{0, 1e-5f, 2e-5f, 3e-5f}, {1e34f, 1e34f, 1e34f, 1e34f}};  // y / w is 1e39
  const knots late = {{0, 1, 2, 2.00001f}, {0, 0, 1e34f, 1e34f}};                // finite slopes, but not y / w
  const end_condition natural{end_kind::natural, 0, 0};
  const auto first_overflow = [](const knots& k, const end_condition& ends, std::int32_t from, std::int32_t to) {
    return fitted_curve(3, k.x.data(), k.y.data(), method_kind::spline, ends, false).value_form_overflow(from, to);
  };
  EXPECT_EQ(first_overflow(fine, natural, 0, 3), -1);
  EXPECT_EQ(first_overflow(large, natural, 0, 3), 0);
  EXPECT_EQ(first_overflow(late, natural, 0, 3), 2);
  // a range of the intervals, as each thread's block is looked at: the first in it
  EXPECT_EQ(first_overflow(large, natural, 1, 3), 1);
  EXPECT_EQ(first_overflow(late, natural, 0, 2), -1);
  EXPECT_EQ(first_overflow(late, natural, 2, 2), -1);
  // the other fits have no such formula
  const end_condition clamped{end_kind::clamped, 0, 0};
  EXPECT_EQ(first_overflow(large, clamped, 0, 3), -1);
}

// The abscissae in order (those outside the knots left out): the values of a curve
// through monotone knots never turn back, stay between their interval's ordinates and
// are the ordinates at the knots; a mirror, the curve through the knots mirrored
// (x -> -x), gives the very same values at the mirrored abscissae.
template <typename Real>
void walk_monotone(const basic_knots<Real>& k, const fitted_curve<Real>& curve, std::vector<Real> abscissae,
                   const fitted_curve<Real>* mirror) {
  std::sort(abscissae.begin(), abscissae.end());
  const bool rising = k.y.back() >= k.y.front();
  knotcurve::interval_cursor cursor(k.n(), k.x.data());
  std::vector<Real> mirrored_x;
  for (std::size_t i = k.x.size(); i-- > 0;) mirrored_x.push_back(-k.x[i]);
  knotcurve::interval_cursor mirror_cursor(k.n(), mirrored_x.data());
  const Real infinity = std::numeric_limits<Real>::infinity();
  Real before = rising ? -infinity : infinity;
  for (const Real at : abscissae) {
    if (at < k.x.front() || at > k.x.back()) continue;
    const std::int32_t i = cursor.interval_of(at);
    const Real value = curve.value(i, at);
    ASSERT_TRUE(rising ? value >= before : value <= before) << "at " << at << ": " << value << " after " << before;
    ASSERT_GE(value, std::min(k.ys(i), k.ys(i + 1))) << "at " << at;
    ASSERT_LE(value, std::max(k.ys(i), k.ys(i + 1))) << "at " << at;
    if (at == k.xs(i)) {
      ASSERT_EQ(value, k.ys(i)) << "knot " << i;
    }
    if (at == k.xs(i + 1)) {
      ASSERT_EQ(value, k.ys(i + 1)) << "knot " << i + 1;
    }
    if (mirror != nullptr) {
      ASSERT_EQ(mirror->value(mirror_cursor.interval_of(-at), -at), value) << "mirrored, at " << -at;
    }
    before = value;
  }
}

// Monotone knots: rising, with flat stretches and steps, and the same falling. Sampled
// at the 48 Reals on either side of every knot and at 200 points across every interval,
// pchip and steffen never turn back and never leave their interval's ordinates.
TEST(FittedCurve, MonotoneMethodsStayMonotoneAndInsideTheirIntervalsUnderRounding) {
  std::vector<knots> sets;
  sets.push_back({{79.65666961669922f, 80.82086181640625f, 81.9771728515625f, 82.5542984008789f, 83.14020538330078f},
                  {-1.749724268913269f, -1.749724268913269f, -1.749724268913269f, 2.268317699432373f,
                   2.268317699432373f}});  // rose 7 ulps above 2.26831770 just before its fourth knot
  std::mt19937 random(12);
  for (int trial = 0; trial < 400; ++trial) {
    knots k = awkward_knots(random, 3 + static_cast<std::size_t>(trial % 10));
    std::sort(k.y.begin(), k.y.end());
    if (trial % 2 == 1) std::reverse(k.y.begin(), k.y.end());
    sets.push_back(k);
  }
  for (const method_kind method : {method_kind::pchip, method_kind::steffen}) {
    SCOPED_TRACE(method == method_kind::pchip ? "pchip" : "steffen");
    for (std::size_t set = 0; set < sets.size(); ++set) {
      const knots& k = sets[set];
      SCOPED_TRACE("knot set " + std::to_string(set));
      const fitted_curve curve(k.n(), k.x.data(), k.y.data(), method, {}, false);
      std::vector<float> abscissae;
      for (std::int32_t i = 0; i <= k.n(); ++i) {
        float below = k.xs(i);
        float above = k.xs(i);
        abscissae.push_back(below);
        for (int step = 0; step < 48; ++step) {
          abscissae.push_back(below = std::nextafter(below, -INFINITY));
          abscissae.push_back(above = std::nextafter(above, INFINITY));
        }
        if (i < k.n()) {
          for (int step = 1; step < 200; ++step) {
            abscissae.push_back(k.xs(i) + (k.xs(i + 1) - k.xs(i)) * static_cast<float>(step) / 200.0f);
          }
        }
      }
      walk_monotone<float>(k, curve, abscissae, nullptr);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Monotone knots of every kind (widths 1e-6 to 1e6, flat stretches, steps, ordinates a
// unit or two apart), rising and falling, each with its mirror image (x -> -x): every
// Real within 1500 of each knot, of each interval's middle and of a random abscissa in
// it, in order. pchip and steffen never turn back, never leave their interval's
// ordinates, meet every knot exactly and give the mirror the very same values: their
// values are the monotone cubic rounded once, so this holds for every abscissa.
template <typename Real>
void expect_monotone_at_any_abscissa(std::uint32_t seed, int sets_of_knots, int reach) {
  std::mt19937 random(seed);
  const Real infinity = std::numeric_limits<Real>::infinity();
  std::vector<basic_knots<Real>> sets;
  for (int trial = 0; trial < sets_of_knots; ++trial) {
    basic_knots<Real> k = awkward_knots<Real>(random, 3 + static_cast<std::size_t>(trial % 8));
    std::sort(k.y.begin(), k.y.end());
    if (trial % 3 == 2) {  // ordinates a unit or two apart, some equal
      for (std::size_t i = 1; i < k.y.size(); ++i) {
        k.y[i] = k.y[i - 1];
        for (auto steps = random() % 3; steps > 0; --steps) k.y[i] = std::nextafter(k.y[i], infinity);
      }
    }
    if (trial % 2 == 1) std::reverse(k.y.begin(), k.y.end());
    sets.push_back(k);
  }
  for (const method_kind method : {method_kind::pchip, method_kind::steffen}) {
    SCOPED_TRACE(method == method_kind::pchip ? "pchip" : "steffen");
    for (std::size_t set = 0; set < sets.size(); ++set) {
      const basic_knots<Real>& k = sets[set];
      SCOPED_TRACE("knot set " + std::to_string(set));
      basic_knots<Real> mirrored;
      for (std::size_t i = k.x.size(); i-- > 0;) {
        mirrored.x.push_back(-k.x[i]);
        mirrored.y.push_back(k.y[i]);
      }
      const fitted_curve curve(k.n(), k.x.data(), k.y.data(), method, {}, false);
      const fitted_curve mirror(k.n(), mirrored.x.data(), mirrored.y.data(), method, {}, false);
      std::vector<Real> abscissae;
      const auto window = [&](Real centre) {
        Real below = centre;
        Real above = centre;
        abscissae.push_back(centre);
        for (int step = 0; step < reach; ++step) {
          abscissae.push_back(below = std::nextafter(below, -infinity));
          abscissae.push_back(above = std::nextafter(above, infinity));
        }
      };
      std::uniform_real_distribution<Real> unit(Real(0), Real(1));
      for (std::int32_t i = 0; i <= k.n(); ++i) {
        window(k.xs(i));
        if (i == k.n()) continue;
        window(k.xs(i) + (k.xs(i + 1) - k.xs(i)) / Real(2));
        window(k.xs(i) + (k.xs(i + 1) - k.xs(i)) * unit(random));
      }
      walk_monotone(k, curve, abscissae, &mirror);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(FittedCurve, MonotoneMethodsNeverTurnBackAtAnyAbscissa) { expect_monotone_at_any_abscissa<float>(16, 60, 1500); }

// The same in double, on as many knot sets: every double within 1500 of each knot, mid
// interval and random abscissa.
TEST(FittedCurve, MonotoneMethodsNeverTurnBackAtAnyAbscissaInDouble) {
  expect_monotone_at_any_abscissa<double>(26, 60, 1500);
}

// Every fit but the natural spline, whose value keeps the formula of every earlier
// version, gives each knot's own ordinate at the knot, from either interval beside it;
// and the Hermite methods' curve through mirrored knots is the mirrored curve.
TEST(FittedCurve, EveryFitMeetsItsKnotsExactlyAndTheHermiteCurvesAreMirrorSymmetric) {
  std::mt19937 random(13);
  for (const fit_case& c : every_fit) {
    if (c.method == method_kind::spline && c.ends.kind == end_kind::natural) continue;
    SCOPED_TRACE(c.name);
    for (int trial = 0; trial < 300; ++trial) {
      knots k = awkward_knots(random, 2 + static_cast<std::size_t>(trial % 12));
      if (c.ends.kind == end_kind::periodic) k.y.back() = k.y.front();
      const fitted_curve curve(k.n(), k.x.data(), k.y.data(), c.method, c.ends, false);
      for (std::int32_t i = 0; i < k.n(); ++i) {
        ASSERT_EQ(curve.value(i, k.xs(i)), k.ys(i)) << "knot " << i;
        ASSERT_EQ(curve.value(i, k.xs(i + 1)), k.ys(i + 1)) << "knot " << i + 1 << " from the left";
      }
      if (c.method == method_kind::spline) continue;  // the spline's elimination runs one way
      knots mirrored;
      for (std::size_t i = k.x.size(); i-- > 0;) {
        mirrored.x.push_back(-k.x[i]);
        mirrored.y.push_back(k.y[i]);
      }
      const fitted_curve mirror(k.n(), mirrored.x.data(), mirrored.y.data(), c.method, c.ends, true);
      const fitted_curve original(k.n(), k.x.data(), k.y.data(), c.method, c.ends, true);
      for (std::int32_t i = 0; i < k.n(); ++i) {
        for (const float part : {0.1f, 0.3f, 0.7f, 0.9f}) {
          const float at = k.xs(i) + (k.xs(i + 1) - k.xs(i)) * part;
          float got[5];
          float mirrored_got[5];
          original.evaluate(i, at, true, false, got);
          mirror.evaluate(k.n() - 1 - i, -at, true, false, mirrored_got);
          ASSERT_EQ(got[0], mirrored_got[0]) << "interval " << i << " at " << at;
          ASSERT_EQ(got[1], -mirrored_got[1]) << "interval " << i << " at " << at;
          ASSERT_EQ(got[2], mirrored_got[2]) << "interval " << i << " at " << at;
        }
      }
    }
  }
}

// A clamped end's slope comes back to within a few ulps of itself, however steep the
// end interval's secant from which the system subtracts it (-5282 against -0.78927
// left it -0.78857).
TEST(FittedCurve, ClampedEndSlopesComeBackToAFewUlpsOfThemselves) {
  std::mt19937 random(14);
  std::uniform_real_distribution<float> slope(-1.0f, 1.0f);
  for (int trial = 0; trial < 500; ++trial) {
    knots k = awkward_knots(random, 2 + static_cast<std::size_t>(trial % 10));
    const end_condition ends{end_kind::clamped, slope(random), slope(random) * 1e3f};
    const fitted_curve curve(k.n(), k.x.data(), k.y.data(), method_kind::spline, ends, false);
    const double start = ends.start_slope;
    const double end = ends.end_slope;
    // 2 ulps of each slope
    ASSERT_NEAR(curve.first_derivative(0, k.x.front()), start, 2 * std::fabs(start) * 0x1p-23) << trial;
    ASSERT_NEAR(curve.first_derivative(k.n() - 1, k.x.back()), end, 2 * std::fabs(end) * 0x1p-23) << trial;
  }
  const std::vector<float> x = {0, 0.001f, 1, 2};
  const std::vector<float> y = {5.282f, 0, 1, 0};  // a secant of -5282
  const fitted_curve curve(3, x.data(), y.data(), method_kind::spline, {end_kind::clamped, -0.78927f, 0.5f}, false);
  EXPECT_NEAR(curve.first_derivative(0, 0), -0.78927, 2 * 0.78927 * 0x1p-23);
}

// The integral over many knots, against the sum of the exact interval integrals: the
// compensated sum stays within a few ulps of the largest integral, where a plain
// running sum drifted by one rounding a knot (160 ulps at 10^6 knots).
TEST(FittedCurve, TheIntegralDoesNotDriftOverManyKnots) {
  std::mt19937 random(15);
  std::uniform_real_distribution<float> gap(0.5f, 1.5f);
  std::uniform_real_distribution<float> ordinate(1.0f, 3.0f);
  for (const std::size_t count : {100001u, 1000001u}) {
    SCOPED_TRACE(std::to_string(count) + " knots");
    knots k;
    float at = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
      k.x.push_back(at);
      k.y.push_back(ordinate(random));
      at = at + gap(random) * 1e-3f * (1.0f + static_cast<float>(i % 7));
    }
    for (const method_kind method : {method_kind::pchip, method_kind::makima}) {
      const fit_case c{"", method, {}, 2};
      const fitted_curve curve(k.n(), k.x.data(), k.y.data(), method, {}, true);
      reference_curve want = reference(k, c);
      want.integrate();
      const double scale = static_cast<double>(want.to_knot.back());  // the integral only grows
      double worst = 0;
      for (std::int32_t i = 0; i <= k.n(); i += 997) {
        const std::int32_t interval = std::min(i, k.n() - 1);
        worst = std::max(worst, ulps(curve.integral(interval, k.xs(i)) -
                                         static_cast<double>(want.to_knot[static_cast<std::size_t>(i)]),
                                     scale));
      }
      worst = std::max(worst, ulps(curve.whole_integral() - scale, scale));
      std::printf("%zu knots, %s: worst integral error %.2f ulps of the largest\n", count,
                  method == method_kind::pchip ? "pchip" : "makima", worst);
      EXPECT_LE(worst, 4);  // ulps of the largest integral
    }
  }
}

// ---- the examples' stored curves against the reference

// The Reals of each line of a file of records.
std::vector<std::vector<float>> records_of(const std::string& name) {
  std::ifstream file(name);
  std::vector<std::vector<float>> records;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::vector<float> record;
    std::string field;
    while (fields >> field) record.push_back(std::strtof(field.c_str(), nullptr));
    records.push_back(record);
  }
  return records;
}

// Every non-default example's curve file, before it is stored as what the tool must
// write, is checked here against the long-double reference: each column within 16 ulps
// of its scale (the example's knots are mild: widths within a factor of 25).
TEST(FittedCurve, TheExamplesStoredCurvesAgreeWithTheReference) {
  struct example {
    const char* directory;
    fit_case fit;
  };
  const example examples[] = {
      {"knotcurve-natural", {"natural", method_kind::spline, {end_kind::natural, 0, 0}, 2}},
      {"knotcurve-clamped", {"clamped", method_kind::spline, {end_kind::clamped, 0.5f, -2.0f}, 2}},
      {"knotcurve-not-a-knot", {"not-a-knot", method_kind::spline, {end_kind::not_a_knot, 0, 0}, 2}},
      {"knotcurve-periodic", {"periodic", method_kind::spline, {end_kind::periodic, 0, 0}, 2}},
      {"knotcurve-pchip", {"pchip", method_kind::pchip, {}, 2}},
      {"knotcurve-steffen", {"steffen", method_kind::steffen, {}, 2}},
      {"knotcurve-makima", {"makima", method_kind::makima, {}, 2}},
      {"knotcurve-at", {"pchip at given abscissae", method_kind::pchip, {}, 2}},
  };
  for (const example& e : examples) {
    SCOPED_TRACE(e.directory);
    const std::string directory = std::string(EXAMPLES_DIRECTORY) + "/" + e.directory;
    knots k;
    for (const auto& knot : records_of(directory + "/cd.data")) {
      k.x.push_back(knot.at(0));
      k.y.push_back(knot.at(2));
    }
    reference_curve want = reference(k, e.fit);
    want.integrate();
    const auto records = records_of(directory + "/expected/pq.data");
    ASSERT_GE(records.size(), 10u);
    const bool derivatives = records.front().size() == 5;
    std::vector<std::array<double, 4>> got, exact;
    for (const auto& record : records) {
      const float at = record.at(0);
      if (at < k.x.front() || at > k.x.back()) continue;  // held outside: not the curve's
      const auto above = std::upper_bound(k.x.begin(), k.x.end() - 1, at);
      const auto i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(above - k.x.begin() - 1, 0));
      got.push_back({record.at(1), derivatives ? record.at(2) : 0, derivatives ? record.at(3) : 0, record.back()});
      exact.push_back({static_cast<double>(want.value(i, at)), static_cast<double>(want.first(i, at)),
                       static_cast<double>(want.second(i, at)), static_cast<double>(want.integral(i, at))});
    }
    std::array<double, 4> scale = {0, 0, 0, 0};
    for (const auto& row : exact) {
      for (std::size_t j = 0; j < 4; ++j) scale[j] = std::max(scale[j], std::fabs(row[j]));
    }
    for (std::size_t r = 0; r < got.size(); ++r) {
      for (std::size_t j = 0; j < 4; ++j) {
        if (!derivatives && (j == 1 || j == 2)) continue;
        EXPECT_LE(ulps(got[r][j] - exact[r][j], scale[j]), 16) << "record " << r << ", column " << j;  // ulps
      }
    }
  }
}

// ---- the interval search

TEST(IntervalCursor, FindsTheIntervalOfAbscissaeInAnyOrder) {
  std::mt19937 random(9);
  for (int trial = 0; trial < 200; ++trial) {
    const std::int32_t n = 1 + static_cast<std::int32_t>(random() % 300);
    const std::vector<float> x = knotcurve_tests::increasing_abscissae(random, n);
    // below, between, on and past the knots; sorted for the first half of the trials
    std::vector<float> abscissae(x.begin(), x.end());
    for (int i = 0; i < 300; ++i) abscissae.push_back(std::uniform_real_distribution<float>(-120.0f, 120.0f)(random));
    if (trial % 2 == 0) {
      std::sort(abscissae.begin(), abscissae.end());
    } else {
      std::shuffle(abscissae.begin(), abscissae.end(), random);
    }
    knotcurve::interval_cursor cursor(n, x.data());
    for (const float a : abscissae) {
      const auto above = std::upper_bound(x.begin(), x.begin() + n, a);
      const std::int32_t want = above == x.begin() ? 0 : static_cast<std::int32_t>(above - x.begin()) - 1;
      ASSERT_EQ(cursor.interval_of(a), want) << "abscissa " << a << ", trial " << trial;
    }
  }
}

}  // namespace
