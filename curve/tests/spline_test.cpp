// SPDX-License-Identifier: MIT
#include "curve_engine/spline.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using knotcurve::cubic_spline;
using knotcurve::tridiagonal_linear_eq;

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// Equal bits, except that any NaN matches any NaN.
void expect_same_reals(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("element " + std::to_string(i + 1));
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << got[i];
    } else {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << got[i];
    }
  }
}

struct spline_case {
  const char* name;
  std::vector<float> x;
  std::vector<float> y;
  std::vector<float> p;
};

TEST(CubicSpline, SecondDerivativesBitForBit) {
  const spline_case cases[] = {
      {"one knot: nothing to solve", {2}, {5}, {0}},
      {"two knots: a straight line", {0, 1}, {0, 1}, {0, 0}},
      {"two equal abscissae: no width is divided by", {2, 2}, {0, 1}, {0, 0}},
      {"three knots", {0, 1, 3}, {0, 1, 0}, {0, -1.5f, 0}},
      {"four knots", {0, 1, 2, 3}, {0, 1, 0, 1}, {0, -4, 4, 0}},
      {"decreasing abscissae give the mirror image", {3, 2, 1, 0}, {1, 0, 1, 0}, {0, 4, -4, 0}},
      {"a straight line gives positive zeros", {0, 1, 2, 3}, {0, 2, 4, 6}, {0, 0, 0, 0}},
      {"equal ordinates give positive zeros", {0, 1, 2.5f, 4}, {3, 3, 3, 3}, {0, 0, 0, 0}},
      // single-precision steps put p(3) one unit above the Real nearest 596/93
      {"worked example", {0, 1, 2.5f, 3, 4.5f}, {1, 2, 0.5f, 1.5f, 3}, {0, -4.32258081f, 6.40860271f, -2.30107522f, 0}},
      {"zero width under a rise: infinity", {0, 0, 1}, {0, 1, 0}, {0, -inf, 0}},
      {"zero width under no rise: NaN", {0, 0, 1}, {1, 1, 0}, {0, nan, 0}},
  };
  for (const spline_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> x = c.x;
    const std::vector<float> y = c.y;
    std::vector<float> p(c.p.size(), -99.0f);
    cubic_spline(static_cast<std::int32_t>(c.x.size()) - 1, x.data(), y.data(), p.data());
    expect_same_reals(p, c.p);
    expect_same_reals(x, c.x);
    expect_same_reals(y, c.y);
  }
}

// The textbook form of the spline and of the Thomas algorithm, one array per quantity
// and one sweep per step: what the fused loops of the library must match bit for bit.
std::vector<float> spline_in_separate_sweeps(const std::vector<float>& x, const std::vector<float>& y) {
  const std::size_t n = x.size() - 1;
  std::vector<float> w(n), dy(n), diag(n - 1), off(n - 1), rhs(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    w[i] = x[i + 1] - x[i];
    dy[i] = y[i + 1] - y[i];
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float sum = w[i] + w[i + 1];
    diag[i] = sum + sum;
    rhs[i] = 6.0f * (dy[i + 1] / w[i + 1] - dy[i] / w[i]);
    off[i] = w[i + 1];
  }
  const std::size_t m = n - 1;
  std::vector<float> pivot(m), factor(m), z(m), p(n + 1, 0.0f);
  pivot[0] = diag[0];
  for (std::size_t i = 0; i + 1 < m; ++i) {
    factor[i] = off[i] / pivot[i];
    pivot[i + 1] = diag[i + 1] - factor[i] * off[i];
  }
  z[0] = rhs[0] / pivot[0];
  for (std::size_t i = 1; i < m; ++i) z[i] = (rhs[i] - z[i - 1] * off[i - 1]) / pivot[i];
  p[m] = z[m - 1];
  for (std::size_t i = m - 1; i-- > 0;) p[i + 1] = z[i] - factor[i] * p[i + 2];
  return p;
}

TEST(CubicSpline, MatchesTheSeparateSweepsOnRandomKnots) {
  std::mt19937 random(8);
  std::uniform_real_distribution<float> gap(1e-4f, 3.0f);
  std::uniform_real_distribution<float> ordinate(-50.0f, 50.0f);
  // 300001 knots make the spline's scratch 2.4 MB: a block mapped from the system in a
  // multiple of 2 MB, not one from the C allocator (large pages behind it or not).
  for (const std::size_t knots : {3u, 4u, 5u, 17u, 1000u, 300001u}) {
    SCOPED_TRACE(std::to_string(knots) + " knots");
    std::vector<float> x(knots), y(knots);
    float at = -1.0f;
    for (std::size_t k = 0; k < knots; ++k) {
      x[k] = at = at + gap(random);
      y[k] = ordinate(random);
    }
    std::vector<float> p(knots, -99.0f);
    cubic_spline(static_cast<std::int32_t>(knots) - 1, x.data(), y.data(), p.data());
    expect_same_reals(p, spline_in_separate_sweeps(x, y));
  }
}

// A Real with a random 24-bit significand (its last bit set), a random sign and a
// binary exponent from -4 to 3.
float full_real(std::mt19937& random) {
  const auto significand = static_cast<float>((random() & 0x7fffffu) | 0x800001u);
  const int exponent = static_cast<int>(random() % 8u) - 4;
  const float value = std::ldexp(significand, exponent - 23);
  return random() % 2u == 0 ? value : -value;
}

bool uses_24_bits(float v) { return (std::bit_cast<std::uint32_t>(v) & 1u) != 0; }

TEST(CubicSpline, MatchesTheSeparateSweepsOnKnotsWhoseWidthsUseAll24Bits) {
  // Abscissae in no order (the spline takes them as given) spread over eight binades, so
  // that most widths, rises and slopes fill the significand and a regrouped operation
  // changes the last bits of some second derivative.
  std::mt19937 random(24);
  for (const std::size_t knots : {3u, 4u, 6u, 33u, 4097u, 100001u}) {
    SCOPED_TRACE(std::to_string(knots) + " knots");
    std::vector<float> x(knots), y(knots);
    for (std::size_t k = 0; k < knots; ++k) {
      x[k] = full_real(random);
      y[k] = full_real(random);
    }
    std::size_t full_widths = 0;
    for (std::size_t k = 0; k + 1 < knots; ++k) full_widths += uses_24_bits(x[k + 1] - x[k]) ? 1 : 0;
    if (knots > 100) {
      EXPECT_GT(4 * full_widths, knots) << "a quarter of the widths or more fill the significand";
    }
    std::vector<float> p(knots, -99.0f);
    cubic_spline(static_cast<std::int32_t>(knots) - 1, x.data(), y.data(), p.data());
    expect_same_reals(p, spline_in_separate_sweeps(x, y));
  }
}

TEST(CubicSpline, WorkedExampleIsNotTheCorrectlyRoundedSolution) {
  // the exact p(3) is 596/93; its nearest Real is one unit below what the stepwise solve gives
  const float nearest = static_cast<float>(596.0 / 93.0);
  EXPECT_EQ(std::nextafter(nearest, inf), 6.40860271f);
}

// The not-a-knot elimination with its row exchanges: knots whose first and last widths
// are several times their neighbours' (both ends exchange rows), and knots whose first
// two widths are equal (the pivot search meets a tie and keeps the upper row). The
// second derivatives are those of a single-precision model written from the order of
// operations that knotcurve(1) gives, step by step, separately from this code.
TEST(CubicSpline, NotAKnotEliminationBitForBit) {
  const spline_case cases[] = {
      {"lopsided ends",
       {0, 2.71828175f, 3.14159274f, 4.6692009f, 5.0331583f, 7.38905621f},
       {0.577215672f, -1.41421354f, 2.23606801f, -0.693147182f, 1.61803401f, 0.301029987f},
       {0x1.ae9c1cp+5f, -0x1.995708p+3f, -0x1.72a88p+4f, 0x1.550b42p+4f, 0x1.7f056p+3f, -0x1.8435cep+5f}},
      {"a tie in the first column",
       {0, 1.5f, 3, 4.1234565f, 5.6789012f, 7.2f},
       {1.73205078f, -0.318309873f, 2.64575124f, -1.09861231f, 0.434294492f, 1.2599210f},
       {0x1.92c7bp+3f, 0x1.1d43dp+1f, -0x1.0425c8p+3f, 0x1.a8e7dcp+2f, -0x1.5b4fccp-2f, -0x1.ca753ap+2f}},
  };
  for (const spline_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> p(c.p.size(), -99.0f);
    cubic_spline(static_cast<std::int32_t>(c.x.size()) - 1, c.x.data(), c.y.data(), p.data(),
                 {knotcurve::end_kind::not_a_knot, 0, 0});
    expect_same_reals(p, c.p);
  }
}

struct system_case {
  const char* name;
  std::vector<float> diagonal;
  std::vector<float> superdiagonal;
  std::vector<float> subdiagonal;
  std::vector<float> rhs;
  std::vector<float> solution;
};

TEST(TridiagonalLinearEq, SolvesWithoutPivoting) {
  const system_case cases[] = {
      // exchanging the off-diagonals would give (-4.5, 3.5): this fixes which is which
      {"two equations", {2, 3}, {1}, {4}, {5, 6}, {4.5f, -4}},
      {"symmetric three",
       {5, 4, 4},
       {1.5f, 0.5f},
       {1.5f, 0.5f},
       {-12, 18, -6},
       {-4.32258081f, 6.40860271f, -2.30107522f}},
      {"zero pivot: infinities and NaN flow on", {0, 1}, {1}, {1}, {1, 1}, {nan, nan}},
      {"zero single pivot", {0}, {}, {}, {1}, {inf}},
  };
  for (const system_case& c : cases) {
    SCOPED_TRACE(c.name);
    const system_case before = c;
    std::vector<float> solution(c.rhs.size(), -99.0f);
    tridiagonal_linear_eq(static_cast<std::int32_t>(c.rhs.size()), c.diagonal.data(), c.superdiagonal.data(),
                          c.subdiagonal.data(), c.rhs.data(), solution.data());
    expect_same_reals(solution, c.solution);
    expect_same_reals(c.diagonal, before.diagonal);
    expect_same_reals(c.superdiagonal, before.superdiagonal);
    expect_same_reals(c.subdiagonal, before.subdiagonal);
    expect_same_reals(c.rhs, before.rhs);

    // In place, as the spline solves: the same bytes.
    std::vector<float> in_place = c.rhs;
    tridiagonal_linear_eq(static_cast<std::int32_t>(c.rhs.size()), c.diagonal.data(), c.superdiagonal.data(),
                          c.subdiagonal.data(), in_place.data(), in_place.data());
    expect_same_reals(in_place, c.solution);

    // With the factors stored over a copy of the diagonal, as the spline solves.
    std::vector<float> diagonal = c.diagonal;
    std::vector<float> over_diagonal = c.rhs;
    tridiagonal_linear_eq(static_cast<std::int32_t>(c.rhs.size()), diagonal.data(), c.superdiagonal.data(),
                          c.subdiagonal.data(), over_diagonal.data(), over_diagonal.data(), diagonal.data());
    expect_same_reals(over_diagonal, c.solution);
  }
}

TEST(TridiagonalLinearEq, OneEquationReadsNoOffDiagonal) {
  const float diagonal = 4.0f;
  const float rhs = 6.0f;
  float solution = 0.0f;
  tridiagonal_linear_eq<float>(1, &diagonal, nullptr, nullptr, &rhs, &solution);
  EXPECT_EQ(solution, 1.5f);
}

}  // namespace
