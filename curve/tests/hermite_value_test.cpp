// SPDX-License-Identifier: MIT
#include "curve_engine/hermite_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using knotcurve::hermite_piece;
using knotcurve::hermite_value;

// An integer of any size, sign and magnitude, its magnitude in base 2^32 from the
// lowest digit, without leading zeros.
class big {
 public:
  // value * 2^scale, an integer (see scale_of).
  static big of(double value, int scale) {
    big b;
    if (value == 0) return b;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int shift = exponent - 53 + scale;
    for (; shift < 0; ++shift) {
      EXPECT_EQ(mantissa % 2, 0u) << value << " is no multiple of 2^-" << scale;
      mantissa /= 2;
    }
    b.digits_ = {static_cast<std::uint32_t>(mantissa), static_cast<std::uint32_t>(mantissa >> 32)};
    b.trim();
    b = b * power_of_two(shift);
    b.negative_ = value < 0;
    return b;
  }
  static big power_of_two(int exponent) {
    big b;
    b.digits_.assign(static_cast<std::size_t>(exponent / 32) + 1, 0);
    b.digits_.back() = std::uint32_t{1} << (exponent % 32);
    return b;
  }
  [[nodiscard]] int sign() const { return digits_.empty() ? 0 : (negative_ ? -1 : 1); }

  friend big operator*(const big& a, const big& b) {
    big product;
    product.digits_.assign(a.digits_.size() + b.digits_.size(), 0);
    for (std::size_t i = 0; i < a.digits_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.digits_.size(); ++j) {
        const std::uint64_t sum = std::uint64_t{a.digits_[i]} * b.digits_[j] + product.digits_[i + j] + carry;
        product.digits_[i + j] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
      product.digits_[i + b.digits_.size()] = static_cast<std::uint32_t>(carry);
    }
    product.negative_ = a.negative_ != b.negative_;
    product.trim();
    return product;
  }
  friend big operator+(const big& a, const big& b) {
    if (a.negative_ == b.negative_) {
      big sum = add_magnitudes(a, b);
      sum.negative_ = a.negative_;
      return sum;
    }
    const bool a_larger = compare_magnitudes(a, b) >= 0;
    big difference = a_larger ? subtract_magnitudes(a, b) : subtract_magnitudes(b, a);
    difference.negative_ = a_larger ? a.negative_ : b.negative_;
    difference.trim();
    return difference;
  }
  friend big operator-(const big& a, const big& b) {
    big negated = b;
    negated.negative_ = !b.negative_;
    return a + negated;
  }

 private:
  void trim() {
    while (!digits_.empty() && digits_.back() == 0) digits_.pop_back();
    if (digits_.empty()) negative_ = false;
  }
  static int compare_magnitudes(const big& a, const big& b) {
    if (a.digits_.size() != b.digits_.size()) return a.digits_.size() < b.digits_.size() ? -1 : 1;
    for (std::size_t i = a.digits_.size(); i-- > 0;) {
      if (a.digits_[i] != b.digits_[i]) return a.digits_[i] < b.digits_[i] ? -1 : 1;
    }
    return 0;
  }
  static big add_magnitudes(const big& a, const big& b) {
    big sum;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < std::max(a.digits_.size(), b.digits_.size()); ++i) {
      carry += std::uint64_t{i < a.digits_.size() ? a.digits_[i] : 0u} + (i < b.digits_.size() ? b.digits_[i] : 0u);
      sum.digits_.push_back(static_cast<std::uint32_t>(carry));
      carry >>= 32;
    }
    if (carry != 0) sum.digits_.push_back(static_cast<std::uint32_t>(carry));
    return sum;
  }
  // |a| - |b| for |a| >= |b|.
  static big subtract_magnitudes(const big& a, const big& b) {
    big difference;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.digits_.size(); ++i) {
      std::int64_t digit = std::int64_t{a.digits_[i]} - (i < b.digits_.size() ? b.digits_[i] : 0u) - borrow;
      borrow = digit < 0 ? 1 : 0;
      if (digit < 0) digit += std::int64_t{1} << 32;
      difference.digits_.push_back(static_cast<std::uint32_t>(digit));
    }
    return difference;
  }

  bool negative_ = false;
  std::vector<std::uint32_t> digits_;
};

// The power of two that makes every one of the values an integer: 2^scale, scale the
// largest of minus the exponents of their lowest bits (0 at least).
int scale_of(std::initializer_list<double> values) {
  int scale = 0;
  for (const double value : values) {
    if (value == 0 || !std::isfinite(value)) continue;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    scale = std::max(scale, 53 - exponent - std::countr_zero(mantissa));
  }
  return scale;
}

// The sign of F(X) - m in integers, F the Hermite cubic in its Bernstein-like form
//   F = (y0 v^2 (w + 2u) + y1 u^2 (w + 2v) + u v (D0 v - D1 u)) / w^3,
// D = d w, limited for a monotone piece to between 0 and 3 (y1 - y0), m given as 2m =
// a + b, b an infinity standing for the power of two past the largest Real. Every
// factor is scaled by 2^scale (`one`), so each product of five by 2^(5 scale).
template <typename Real>
int exact_side(const hermite_piece<Real>& p, Real abscissa, Real a, Real b) {
  const int scale = scale_of({p.x0, p.x1, abscissa, p.y0, p.y1, p.d0, p.d1, a, b});
  const auto of = [&](Real value) {
    if (std::isinf(value)) {
      const big power = big::power_of_two(std::numeric_limits<Real>::max_exponent + scale);
      return value > 0 ? power : big{} - power;
    }
    return big::of(value, scale);
  };
  const big one = of(1);
  const big x0 = of(p.x0);
  const big x1 = of(p.x1);
  const big at = of(abscissa);
  const big u = at - x0;
  const big v = x1 - at;
  const big w = x1 - x0;
  const big dy = of(p.y1) - of(p.y0);
  const big cap = of(3) * dy;  // 3 dy, scaled as d w is
  const auto scaled = [&](Real slope) {
    const int sign = slope > 0 ? 1 : (slope < 0 ? -1 : 0);
    if (p.monotone && (dy.sign() == 0 || sign != dy.sign())) return big{};
    if (p.monotone && std::isinf(slope)) return cap;
    big D = of(slope) * w;
    if (p.monotone && (D - cap).sign() == dy.sign()) return cap;
    return D;
  };
  const big D0 = scaled(p.d0);
  const big D1 = scaled(p.d1);
  const big ordinates = of(p.y0) * v * v * (w + u + u) + of(p.y1) * u * u * (w + v + v);
  const big twice = (ordinates * one + u * v * (D0 * v - D1 * u)) * big::of(2.0, 0);
  return (twice - (of(a) + of(b)) * w * w * w * one).sign();
}

// Whether r is F(X) rounded to the nearest Real, ties to even, a zero +0.
template <typename Real>
::testing::AssertionResult rounds_exactly(const hermite_piece<Real>& p, Real abscissa, Real r) {
  if (!std::isfinite(r)) return ::testing::AssertionFailure() << r << " not finite";
  if (r == 0 && std::signbit(r)) return ::testing::AssertionFailure() << "a zero of sign -";
  using bits = std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t>;
  const bool even = (std::bit_cast<bits>(r) & 1) == 0;
  const int side_below = exact_side(p, abscissa, r, std::nextafter(r, -std::numeric_limits<Real>::infinity()));
  const int side_above = exact_side(p, abscissa, r, std::nextafter(r, std::numeric_limits<Real>::infinity()));
  if ((side_below > 0 || (side_below == 0 && even)) && (side_above < 0 || (side_above == 0 && even))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << r << " at " << abscissa << ": the cubic lies "
                                       << (side_below <= 0 ? "below" : "above") << " its rounding interval";
}

template <typename Real>
std::string describe(const hermite_piece<Real>& p) {
  char text[256];
  std::snprintf(text, sizeof text, "x %a %a  y %a %a  d %a %a%s", double{p.x0}, double{p.x1}, double{p.y0},
                double{p.y1}, double{p.d0}, double{p.d1}, p.monotone ? " monotone" : "");
  return text;
}

// The spread of random pieces: binary exponents of positions, of widths against their
// position, of ordinates and of a tiny ordinate against a large one; the relative
// spread of a slope at the limit; the least position a width is taken of.
template <typename Real>
struct spread;
template <>
struct spread<float> {
  static constexpr int position = 40, width = 24, ordinate = 30, tiny_low = -40, tiny_high = -20;
  static constexpr float at_limit = 1e-6f, least_position = 1e-30f;
};
template <>
struct spread<double> {
  static constexpr int position = 300, width = 52, ordinate = 300, tiny_low = -200, tiny_high = -20;
  static constexpr double at_limit = 1e-14, least_position = 1e-300;
};

// Pieces of every kind: abscissae of any sign and of exponents far apart (so that their
// differences are not exact in the wider type), widths from 2^-24 to 2^24 of their
// position (2^-52 to 2^52 for double), ordinates equal, a few units apart, of either
// sign, tiny against large; slopes from 0 to 3.5 times the secant (the limit acts above
// 3), of the other sign, or 0.
template <typename Real>
hermite_piece<Real> random_piece(std::mt19937& random) {
  using range = spread<Real>;
  const Real one(1);
  std::uniform_real_distribution<Real> unit(Real(0), one);
  const auto magnitude = [&](int lowest, int highest) {
    return std::ldexp(one + unit(random),
                      lowest + static_cast<int>(random() % static_cast<unsigned>(highest - lowest + 1)));
  };
  const Real infinity = std::numeric_limits<Real>::infinity();
  hermite_piece<Real> p{};
  p.x0 = random() % 4 == 0 ? Real(0) : (random() % 2 == 0 ? one : -one) * magnitude(-range::position, range::position);
  const Real position = std::max(std::fabs(p.x0), range::least_position);
  p.x1 = std::max(p.x0 + position * magnitude(-range::width, range::width) / Real(2), std::nextafter(p.x0, infinity));
  p.y0 = (random() % 2 == 0 ? one : -one) * magnitude(-range::ordinate, range::ordinate);
  switch (random() % 6) {
    case 0:
      p.y1 = p.y0;
      break;
    case 1:  // a few units apart
      p.y1 = p.y0;
      for (unsigned steps = 1 + random() % 4; steps > 0; --steps) p.y1 = std::nextafter(p.y1, infinity);
      break;
    case 2:  // tiny against large
      p.y1 = p.y0 * magnitude(range::tiny_low, range::tiny_high);
      break;
    case 3:  // across zero
      p.y1 = -p.y0 * unit(random);
      break;
    default:
      p.y1 = (random() % 2 == 0 ? one : -one) * magnitude(-range::ordinate, range::ordinate);
  }
  const Real secant = (p.y1 - p.y0) / (p.x1 - p.x0);
  const auto slope = [&] {
    switch (random() % 6) {
      case 0:
        return Real(0);
      case 1:
        return -secant * unit(random);
      case 2:  // at the limit, give or take a rounding
        return Real(3) * secant * (one + (unit(random) - Real(0.5)) * range::at_limit);
      default:
        return Real(3.5) * secant * unit(random);
    }
  };
  p.d0 = slope();
  p.d1 = slope();
  p.monotone = random() % 3 != 0;
  return p;
}

// Abscissae at the knots and beside them, near mid-interval, anywhere inside, and a few
// widths outside.
template <typename Real>
std::vector<Real> abscissae_of(const hermite_piece<Real>& p, std::mt19937& random) {
  std::uniform_real_distribution<Real> unit(Real(0), Real(1));
  const Real infinity = std::numeric_limits<Real>::infinity();
  std::vector<Real> at = {p.x0, p.x1};
  Real low = p.x0;
  Real high = p.x1;
  for (int step = 0; step < 3; ++step) {
    at.push_back(low = std::nextafter(low, infinity));
    at.push_back(high = std::nextafter(high, -infinity));
  }
  Real middle = p.x0 + (p.x1 - p.x0) / Real(2);
  at.push_back(middle);
  at.push_back(std::nextafter(middle, infinity));
  at.push_back(std::nextafter(middle, -infinity));
  for (int i = 0; i < 6; ++i) at.push_back(p.x0 + (p.x1 - p.x0) * unit(random));
  at.push_back(p.x0 - (p.x1 - p.x0) * Real(3) * unit(random));
  at.push_back(p.x1 + (p.x1 - p.x0) * Real(3) * unit(random));
  return at;
}

template <typename Real>
void expect_rounded_exactly_on_random_pieces(std::uint32_t seed, int trials) {
  std::mt19937 random(seed);
  for (int trial = 0; trial < trials; ++trial) {
    const hermite_piece<Real> p = random_piece<Real>(random);
    SCOPED_TRACE(describe(p));
    for (const Real at : abscissae_of(p, random)) {
      const Real value = hermite_value(p, at);
      if (!std::isfinite(value)) continue;  // far outside, beyond the Reals
      ASSERT_TRUE(rounds_exactly(p, at, value));
    }
  }
}

TEST(HermiteValue, IsTheExactCubicRoundedToTheNearestReal) { expect_rounded_exactly_on_random_pieces<float>(21, 3000); }

TEST(HermiteValue, IsTheExactCubicRoundedToTheNearestDouble) {
  expect_rounded_exactly_on_random_pieces<double>(31, 3000);
}

// Each estimate on its own (double for float; x87's extended double, where long double
// is that, and double-double for double): where its bound holds, its bracket holds the
// cubic rounded, and where the bracket is one Real, that is the answer.
template <typename W, typename Real>
void expect_estimate_brackets_the_rounded_cubic(std::uint32_t seed, int trials) {
  std::mt19937 random(seed);
  int settled = 0;
  int held = 0;
  for (int trial = 0; trial < trials; ++trial) {
    const hermite_piece<Real> p = random_piece<Real>(random);
    SCOPED_TRACE(describe(p));
    for (const Real at : abscissae_of(p, random)) {
      const knotcurve::detail::estimate<Real> e = knotcurve::detail::estimate_in<W>(p, at);
      if (!e.holds || !e.finite) continue;
      ++held;
      const Real value = hermite_value(p, at);
      if (!std::isfinite(value)) continue;
      ASSERT_TRUE(rounds_exactly(p, at, value));
      ASSERT_LE(e.below, value) << "at " << at;
      ASSERT_GE(e.above, value) << "at " << at;
      if (e.below == e.above) ++settled;
    }
  }
  EXPECT_GT(settled, held * 9 / 10);  // the estimate settles nearly every value
}

TEST(HermiteValue, EachEstimateBracketsTheRoundedCubic) {
  expect_estimate_brackets_the_rounded_cubic<double, float>(41, 1000);
  expect_estimate_brackets_the_rounded_cubic<knotcurve::double_double, double>(42, 1000);
  if constexpr (!std::is_void_v<knotcurve::wider<double>::first>) {
    expect_estimate_brackets_the_rounded_cubic<knotcurve::wider<double>::first, double>(43, 1000);
  }
}

// The exact decision alone, from brackets of 1 to 2^32 Reals round the answer: it finds
// the rounded cubic wherever it starts (every piece then takes the exact path).
template <typename Real>
void expect_exact_decision_from_any_bracket(std::uint32_t seed, int trials) {
  using bits = std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t>;
  const Real infinity = std::numeric_limits<Real>::infinity();
  std::mt19937 random(seed);
  for (int trial = 0; trial < trials; ++trial) {
    const hermite_piece<Real> p = random_piece<Real>(random);
    SCOPED_TRACE(describe(p));
    const std::vector<Real> abscissae = abscissae_of(p, random);
    for (std::size_t i = 0; i < abscissae.size(); i += 3) {
      const Real at = abscissae[i];
      if (at < p.x0 || at > p.x1) continue;
      const Real want = hermite_value(p, at);
      if (!std::isfinite(want)) continue;  // a slope not finite: no exact cubic
      Real below = want;
      Real above = want;
      const auto wide = random() % 3 == 0 ? std::uint64_t{1} << (random() % 20) : 1 + random() % 3;
      for (std::uint64_t step = 0; step < wide && std::isfinite(below); ++step)
        below = std::nextafter(below, -infinity);
      for (std::uint64_t step = 0; step < wide && std::isfinite(above); ++step) above = std::nextafter(above, infinity);
      if (trial % 50 == 0) {
        below = -infinity;
        above = infinity;
      }
      const Real got = knotcurve::detail::exactly_rounded(p, at, below, above);
      ASSERT_TRUE(rounds_exactly(p, at, got)) << "from " << below << " to " << above;
      ASSERT_EQ(std::bit_cast<bits>(got), std::bit_cast<bits>(want)) << "at " << at;
    }
  }
}

TEST(HermiteValue, DecidesExactlyFromAnyBracket) { expect_exact_decision_from_any_bracket<float>(22, 300); }

TEST(HermiteValue, DecidesExactlyFromAnyBracketInDouble) { expect_exact_decision_from_any_bracket<double>(32, 300); }

// A cubic, where to take its value and the Real that value must round to.
template <typename Real>
struct tie_case {
  hermite_piece<Real> p;
  Real at;
  Real want;
};

// Ties that the wider type does not meet exactly (double for float, double-double for
// double): knots j 2^-p, p the Real's digits, at 0 and w = u + v, u and v powers of two,
// d0 = w^2 / (u v^2), d1 = 0, so that at u the cubic is j 2^-p + d0 u v^2 / w^2 =
// 1 + j 2^-p exactly, j odd, while t = u / w and s = v / w are not exact and their
// rounding shows in the sum; ties from x0 (u < v) and from x1.
template <typename Real>
std::vector<tie_case<Real>> ties_the_wider_type_misses() {
  const Real half_unit = std::ldexp(Real(1), -std::numeric_limits<Real>::digits);  // half a unit of 1
  std::vector<tie_case<Real>> ties;
  for (const Real u : {Real(1), Real(2), Real(4), Real(8), Real(64)}) {
    for (const Real v : {Real(1), Real(2), Real(4), Real(8), Real(32)}) {
      const Real w = u + v;
      const Real d0 = (w * w) / (u * v * v);
      for (const Real j : {Real(1), Real(3), Real(5)}) {
        const Real y = j * half_unit;
        const Real want = j == 1 ? Real(1) : 1 + 4 * half_unit;  // the even neighbour
        ties.push_back({{0, w, y, y, d0, 0, false}, u, want});
        ties.push_back({{-w, 0, y, y, 0, -d0, false}, -u, want});  // mirrored
      }
    }
  }
  return ties;
}

// Each value rounds exactly and is, to the bit, the Real the case wants.
template <typename Real>
void expect_rounded_as_wanted(const std::vector<tie_case<Real>>& cases) {
  using bits = std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t>;
  for (const tie_case<Real>& c : cases) {
    SCOPED_TRACE(describe(c.p) + " at " + std::to_string(c.at));
    const Real got = hermite_value(c.p, c.at);
    EXPECT_TRUE(rounds_exactly(c.p, c.at, got));
    EXPECT_EQ(std::bit_cast<bits>(got), std::bit_cast<bits>(c.want));
  }
}

// Cubics that are straight lines through ordinates two units apart: a quarter and three
// quarters of the way the line is midway between two floats, and goes to the even one.
TEST(HermiteValue, TiesGoToTheEvenRealAndZeroIsPositive) {
  const float up = std::ldexp(1.0f, -22);  // two units of 1
  const float tiny = 0x1p-140f;
  std::vector<tie_case<float>> all = {
      {{0, 1, 1, 1 + up, up, up, true}, 0.25f, 1.0f},                                // 1 + 2^-24: to 1
      {{0, 1, 1, 1 + up, up, up, true}, 0.75f, 1 + up},                              // 1 + 3 2^-24: to 1 + 2^-22
      {{0, 1, 1, 1 + up, up, up, false}, 0.5f, 1 + up / 2},                          // exact
      {{0, 1, -1, 1, 2, 2, true}, 0.5f, 0.0f},                                       // exactly 0: +0
      {{0, 1, -1, 1, 2, 2, true}, 0.5f - 0x1p-25f, -0x1p-24f},                       // exact
      {{0, 1, -tiny, tiny, 2 * tiny, 2 * tiny, true}, 0.5f - 0x1p-11f, 0.0f},        // -2^-150: to +0
      {{0, 1, -tiny, tiny, 2 * tiny, 2 * tiny, true}, 0.5f - 0x3p-12f, -0x1p-149f},  // -1.5 2^-150
      {{0, 1, tiny, -tiny, -2 * tiny, -2 * tiny, false}, 0.5f + 0x1p-11f, 0.0f},     // the same mirrored
  };
  const std::vector<tie_case<float>> unmet = ties_the_wider_type_misses<float>();
  all.insert(all.end(), unmet.begin(), unmet.end());
  expect_rounded_as_wanted(all);
}

// Hard cases in double, each checked against the exact reference and the double it
// must give: ties and their neighbours, exact zeros, ties among the subnormals, the
// overflow threshold, and widths, distances and ordinates outside the range where the
// double-double estimate holds (so decided exactly from the start).
TEST(HermiteValue, HardCasesInDouble) {
  using piece_d = hermite_piece<double>;
  struct hard_case {
    const char* what;
    piece_d p;
    double at;
    double want;
  };
  const double up = 0x1p-51;  // two units of 1
  const double tiny = 0x1p-1065;
  const double largest = std::numeric_limits<double>::max();
  const double unit_of_largest = 0x1p971;
  const double infinity = std::numeric_limits<double>::infinity();
  const hard_case cases[] = {
      {"1 + 2^-53: a tie, to 1", {0, 1, 1, 1 + up, up, up, true}, 0.25, 1.0},
      {"1 + 3 2^-53: a tie, to 1 + 2^-51", {0, 1, 1, 1 + up, up, up, true}, 0.75, 1 + up},
      {"just above a tie", {0, 1, 1, 1 + up, up, up, true}, std::nextafter(0.25, 1.0), 1 + 0x1p-52},
      {"just below a tie", {0, 1, 1, 1 + up, up, up, true}, std::nextafter(0.25, 0.0), 1.0},
      {"exact", {0, 1, 1, 1 + up, up, up, false}, 0.5, 1 + up / 2},
      {"exactly 0: +0", {0, 1, -1, 1, 2, 2, true}, 0.5, 0.0},
      {"exact and small", {0, 1, -1, 1, 2, 2, true}, 0.5 - 0x1p-54, -0x1p-53},
      {"-2^-1075: a tie, to +0", {0, 1, -tiny, tiny, 2 * tiny, 2 * tiny, true}, 0.5 - 0x1p-11, 0.0},
      {"-1.5 2^-1075", {0, 1, -tiny, tiny, 2 * tiny, 2 * tiny, true}, 0.5 - 0x3p-12, -0x1p-1074},
      {"the same mirrored", {0, 1, tiny, -tiny, -2 * tiny, -2 * tiny, false}, 0.5 + 0x1p-11, 0.0},
      {"subnormal ordinates, 3.5 units: to 4",
       {0, 1, 0x3p-1074, 0x7p-1074, 0x4p-1074, 0x4p-1074, true},
       0.125,
       0x4p-1074},
      {"subnormal ordinates, 4.5 units: to 4",
       {0, 1, 0x3p-1074, 0x7p-1074, 0x4p-1074, 0x4p-1074, true},
       0.375,
       0x4p-1074},
      {"subnormal ordinates, 5.5 units: to 6",
       {0, 1, 0x3p-1074, 0x7p-1074, 0x4p-1074, 0x4p-1074, true},
       0.625,
       0x6p-1074},
      {"large ordinates, a tie", {0, 1, 0x1p700, 0x1p700 * (1 + up), 0x1p700 * up, 0x1p700 * up, true}, 0.25, 0x1p700},
      {"small ordinates, a tie",
       {0, 1, 0x1p-400, 0x1p-400 * (1 + up), 0x1p-400 * up, 0x1p-400 * up, true},
       0.75,
       0x1p-400 * (1 + up)},
      {"at the largest knot", {0, 1, largest - 2 * unit_of_largest, largest, 0x1p972, 0x1p972, false}, 1.0, largest},
      {"just below the overflow threshold",
       {0, 1, largest - 2 * unit_of_largest, largest, 0x1p972, 0x1p972, false},
       std::nextafter(1.25, 0.0),
       largest},
      {"at the overflow threshold: a tie, to infinity",
       {0, 1, largest - 2 * unit_of_largest, largest, 0x1p972, 0x1p972, false},
       1.25,
       infinity},
      {"the same mirrored",
       {-1, 0, largest, largest - 2 * unit_of_largest, -0x1p972, -0x1p972, false},
       -1.25,
       infinity},
      {"past the threshold", {0, 1, largest - 2 * unit_of_largest, largest, 0x1p972, 0x1p972, false}, 1.5, infinity},
      {"below the threshold, negative",
       {0, 1, -largest, -largest + 2 * unit_of_largest, 0x1p972, 0x1p972, false},
       std::nextafter(-0.25, 0.0),
       -largest},
      {"a width of 2^-1000: a tie", {0, 0x1p-1000, 1, 1 + up, 0x1p949, 0x1p949, true}, 0x1p-1002, 1.0},
      {"a subnormal width: a tie", {0, 0x1p-1070, 1, 1 + up, 0x1p1019, 0x1p1019, true}, 0x3p-1072, 1 + up},
      {"a width of 2^1020: a tie", {0x1p1020, 0x1p1021, 1, 1 + up, 0x1p-1071, 0x1p-1071, true}, 0x5p1018, 1.0},
      {"knots from -largest to largest", {-largest, largest, 5, 5, 0, 0, true}, largest / 2, 5.0},
      {"flat with slopes: monotone", {0, 1, 5, 5, 3, -7, true}, 0.3, 5.0},
      {"steep slopes limited: at the knot", {0, 1, 0, 1, 1e300, 1e300, true}, 1.0, 1.0},
  };
  for (const hard_case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + describe(c.p));
    const double got = hermite_value(c.p, c.at);
    if (std::isfinite(c.want)) {
      EXPECT_TRUE(rounds_exactly(c.p, c.at, got));
    }
    // the double-double estimate alone, where its bound holds, brackets it too
    const knotcurve::detail::estimate<double> e = knotcurve::detail::estimate_in<knotcurve::double_double>(c.p, c.at);
    if (e.holds && e.finite) {
      EXPECT_LE(e.below, got);
      EXPECT_GE(e.above, got);
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(c.want)) << got;
  }
  // Ties that double-double does not meet exactly (as for float); and pieces whose
  // exact value is not known beforehand but lies far outside the estimate's range,
  // against the reference.
  expect_rounded_as_wanted(ties_the_wider_type_misses<double>());
  const piece_d wide[] = {
      {-largest, largest, -1e308, 1e308, 1e-300, 3e-300, false},
      {-largest, largest, -1e308, 1e308, 1e-300, 3e-300, true},
      {0, 0x1p-1074, 1e-300, 2e-300, 1e-10, 5e-10, false},
      {1e300, 1.5e300, -1e-300, 1e-300, 1e-200, 1e-310, false},
      {-1, 1, 1e307, 1.7e308, 1e308, -1e308, false},
  };
  for (const piece_d& p : wide) {
    SCOPED_TRACE(describe(p));
    for (const double at : {p.x0, p.x1, p.x0 / 2 + p.x1 / 2, p.x0 + (p.x1 / 3 - p.x0 / 3)}) {
      const double got = hermite_value(p, at);
      EXPECT_TRUE(rounds_exactly(p, at, got)) << "at " << at;
    }
  }
}

// Every Real of intervals a few hundred Reals wide with slopes at and just past the
// limit: the values never fall, stay between the ordinates and meet them at the knots;
// the unlimited cubic with the same slopes does overshoot.
template <typename Real>
void expect_monotone_piece_never_turns_back(Real rise) {
  const Real infinity = std::numeric_limits<Real>::infinity();
  const Real x0 = 1;
  const Real x1 = 1 + 512 * std::numeric_limits<Real>::epsilon();
  const Real y0 = 2;
  const Real y1 = 2 + rise;
  const Real secant = (y1 - y0) / (x1 - x0);
  for (const Real factor : {Real(0), Real(1), Real(2.9999), Real(3), Real(3.0001), Real(4), Real(100)}) {
    for (const bool at_start : {true, false}) {
      SCOPED_TRACE(std::to_string(factor) + (at_start ? " at the start" : " at the end"));
      const Real slope = factor * secant;
      const hermite_piece<Real> p{x0, x1, y0, y1, at_start ? slope : secant, at_start ? secant : slope, true};
      Real before = -infinity;
      for (Real at = x0; at <= x1; at = std::nextafter(at, infinity)) {
        const Real value = hermite_value(p, at);
        ASSERT_GE(value, before) << "at " << at;
        ASSERT_GE(value, y0) << "at " << at;
        ASSERT_LE(value, y1) << "at " << at;
        before = value;
      }
      EXPECT_EQ(hermite_value(p, x0), y0);
      EXPECT_EQ(hermite_value(p, x1), y1);
    }
  }
  const hermite_piece<Real> steep{x0, x1, y0, y1, Real(6) * secant, secant, false};
  Real highest = y0;
  for (Real at = x0; at <= x1; at = std::nextafter(at, infinity)) highest = std::max(highest, hermite_value(steep, at));
  EXPECT_GT(highest, y1);
}

TEST(HermiteValue, MonotonePiecesNeverTurnBack) { expect_monotone_piece_never_turns_back<float>(1e-3f); }

TEST(HermiteValue, MonotonePiecesNeverTurnBackInDouble) { expect_monotone_piece_never_turns_back<double>(1e-12); }

// A slope that is not finite (a rise over a width that rounds to zero) is limited to
// three times the rise like any other: the monotone value stays finite and inside.
template <typename Real>
void expect_infinite_slope_limited(Real width, Real rise) {
  const hermite_piece<Real> p{0, width, 0, rise, std::numeric_limits<Real>::infinity(), 0, true};
  for (const Real at : {Real(0), width / 10, width / 2, width * Real(0.9), width}) {
    const Real value = hermite_value(p, at);
    EXPECT_TRUE(rounds_exactly(p, at, value)) << at;
    EXPECT_GE(value, Real(0));
    EXPECT_LE(value, rise);
  }
}

TEST(HermiteValue, AnInfiniteSlopeIsLimitedToo) {
  expect_infinite_slope_limited<float>(1e-30f, 1e30f);
  expect_infinite_slope_limited<double>(1e-300, 1e300);
}

}  // namespace
