// SPDX-License-Identifier: MIT
#include "curve_engine/curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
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

struct knots {
  std::vector<float> x;
  std::vector<float> y;
  [[nodiscard]] float xs(std::int32_t i) const { return x[static_cast<std::size_t>(i)]; }
  [[nodiscard]] float ys(std::int32_t i) const { return y[static_cast<std::size_t>(i)]; }
  [[nodiscard]] std::int32_t n() const { return static_cast<std::int32_t>(x.size()) - 1; }
  [[nodiscard]] double scale() const {
    double largest = 0;
    for (const float v : y) largest = std::max(largest, std::fabs(static_cast<double>(v)));
    return std::max(largest, 1.0);
  }
};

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

  [[nodiscard]] real value(std::size_t k, real at) const {
    const real h = x[k + 1] - x[k];
    const real t = at - x[k];
    const real s = (y[k + 1] - y[k]) / h;
    if (spline) {
      const real u = x[k + 1] - at;
      return f[k] * u * u * u / (6 * h) + f[k + 1] * t * t * t / (6 * h) + (y[k + 1] / h - f[k + 1] * h / 6) * t +
             (y[k] / h - f[k] * h / 6) * u;
    }
    const real c2 = (3 * s - 2 * f[k] - f[k + 1]) / h;
    const real c3 = (f[k] + f[k + 1] - 2 * s) / (h * h);
    return y[k] + t * (f[k] + t * (c2 + t * c3));
  }
};

int sign_of(real v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

reference_curve reference(const knots& k, const fit_case& c) {
  reference_curve r{{k.x.begin(), k.x.end()}, {k.y.begin(), k.y.end()}, {}, c.method == method_kind::spline};
  const std::size_t n = k.x.size() - 1;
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
