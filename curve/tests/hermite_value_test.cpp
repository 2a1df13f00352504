// SPDX-License-Identifier: MIT
#include "curve_engine/hermite_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using knotcurve::hermite_piece;
using knotcurve::hermite_value;
using piece = hermite_piece<float>;

// An integer of any size, sign and magnitude, its magnitude in base 2^32 from the
// lowest digit, without leading zeros.
class big {
 public:
  // value * 2^150: an integer for every float and every midpoint of two floats.
  static big of(double value) {
    big b;
    if (value == 0) return b;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int shift = exponent - 53 + 150;
    for (; shift < 0; ++shift) {
      EXPECT_EQ(mantissa % 2, 0u) << value << " is no multiple of 2^-150";
      mantissa /= 2;
    }
    b.digits_ = {static_cast<std::uint32_t>(mantissa), static_cast<std::uint32_t>(mantissa >> 32)};
    b.trim();
    b = b * power_of_two(shift);
    b.negative_ = value < 0;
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
  static big power_of_two(int exponent) {
    big b;
    b.digits_.assign(static_cast<std::size_t>(exponent / 32) + 1, 0);
    b.digits_.back() = std::uint32_t{1} << (exponent % 32);
    return b;
  }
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

// The sign of F(X) - m in integers, F the Hermite cubic in its Bernstein-like form
//   F = (y0 v^2 (w + 2u) + y1 u^2 (w + 2v) + u v (D0 v - D1 u)) / w^3,
// D = d w, limited for a monotone piece to between 0 and 3 (y1 - y0). Every factor is
// scaled by 2^150 (`one`), so each product is scaled alike by 2^750.
int exact_side(const piece& p, float abscissa, double m) {
  const big one = big::of(1.0);
  const big x0 = big::of(p.x0);
  const big x1 = big::of(p.x1);
  const big at = big::of(abscissa);
  const big u = at - x0;
  const big v = x1 - at;
  const big w = x1 - x0;
  const big dy = big::of(p.y1) - big::of(p.y0);
  const big cap = big::of(3.0) * dy;  // 3 dy, scaled as d w is
  const auto scaled = [&](float slope) {
    const int sign = slope > 0 ? 1 : (slope < 0 ? -1 : 0);
    if (p.monotone && (dy.sign() == 0 || sign != dy.sign())) return big{};
    if (p.monotone && std::isinf(slope)) return cap;
    big D = big::of(slope) * w;
    if (p.monotone && (D - cap).sign() == dy.sign()) return cap;
    return D;
  };
  const big D0 = scaled(p.d0);
  const big D1 = scaled(p.d1);
  const big ordinates = big::of(p.y0) * v * v * (w + u + u) + big::of(p.y1) * u * u * (w + v + v);
  const big numerator = ordinates * one + u * v * (D0 * v - D1 * u) - big::of(m) * w * w * w * one;
  return numerator.sign();
}

// Whether r is F(X) rounded to the nearest float, ties to even, a zero +0.
::testing::AssertionResult rounds_exactly(const piece& p, float abscissa, float r) {
  if (!std::isfinite(r)) return ::testing::AssertionFailure() << r << " not finite";
  if (r == 0 && std::signbit(r)) return ::testing::AssertionFailure() << "a zero of sign -";
  const bool even = (std::bit_cast<std::uint32_t>(r) & 1) == 0;
  const double below = (double{r} + std::nextafter(r, -INFINITY)) / 2;
  const double above = (double{r} + std::nextafter(r, INFINITY)) / 2;
  const int side_below = exact_side(p, abscissa, below);
  const int side_above = exact_side(p, abscissa, above);
  if ((side_below > 0 || (side_below == 0 && even)) && (side_above < 0 || (side_above == 0 && even))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << r << " at " << abscissa << ": the cubic lies "
                                       << (side_below <= 0 ? "below" : "above") << " its rounding interval";
}

std::string describe(const piece& p) {
  char text[256];
  std::snprintf(text, sizeof text, "x %a %a  y %a %a  d %a %a%s", double{p.x0}, double{p.x1}, double{p.y0},
                double{p.y1}, double{p.d0}, double{p.d1}, p.monotone ? " monotone" : "");
  return text;
}

// Pieces of every kind: abscissae of any sign and of exponents far apart (so that their
// differences are not exact in double), widths from 2^-24 to 2^24 of their position,
// ordinates equal, a few units apart, of either sign, tiny against large; slopes from
// 0 to 3.5 times the secant (the limit acts above 3), of the other sign, or 0.
piece random_piece(std::mt19937& random) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto magnitude = [&](int lowest, int highest) {
    return std::ldexp(1.0f + unit(random),
                      lowest + static_cast<int>(random() % static_cast<unsigned>(highest - lowest + 1)));
  };
  piece p{};
  p.x0 = random() % 4 == 0 ? 0.0f : (random() % 2 == 0 ? 1.0f : -1.0f) * magnitude(-40, 40);
  const float position = std::max(std::fabs(p.x0), 1e-30f);
  p.x1 = std::max(p.x0 + position * magnitude(-24, 24) / 2.0f, std::nextafter(p.x0, INFINITY));
  p.y0 = (random() % 2 == 0 ? 1.0f : -1.0f) * magnitude(-30, 30);
  switch (random() % 6) {
    case 0:
      p.y1 = p.y0;
      break;
    case 1:  // a few units apart
      p.y1 = p.y0;
      for (unsigned steps = 1 + random() % 4; steps > 0; --steps) p.y1 = std::nextafter(p.y1, INFINITY);
      break;
    case 2:  // tiny against large
      p.y1 = p.y0 * magnitude(-40, -20);
      break;
    case 3:  // across zero
      p.y1 = -p.y0 * unit(random);
      break;
    default:
      p.y1 = (random() % 2 == 0 ? 1.0f : -1.0f) * magnitude(-30, 30);
  }
  const float secant = (p.y1 - p.y0) / (p.x1 - p.x0);
  const auto slope = [&] {
    switch (random() % 6) {
      case 0:
        return 0.0f;
      case 1:
        return -secant * unit(random);
      case 2:  // at the limit, give or take a rounding
        return 3.0f * secant * (1.0f + (unit(random) - 0.5f) * 1e-6f);
      default:
        return 3.5f * secant * unit(random);
    }
  };
  p.d0 = slope();
  p.d1 = slope();
  p.monotone = random() % 3 != 0;
  return p;
}

// Abscissae at the knots and beside them, near mid-interval, anywhere inside, and a few
// widths outside.
std::vector<float> abscissae_of(const piece& p, std::mt19937& random) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> at = {p.x0, p.x1};
  float low = p.x0;
  float high = p.x1;
  for (int step = 0; step < 3; ++step) {
    at.push_back(low = std::nextafter(low, INFINITY));
    at.push_back(high = std::nextafter(high, -INFINITY));
  }
  float middle = p.x0 + (p.x1 - p.x0) / 2.0f;
  at.push_back(middle);
  at.push_back(std::nextafter(middle, INFINITY));
  at.push_back(std::nextafter(middle, -INFINITY));
  for (int i = 0; i < 6; ++i) at.push_back(p.x0 + (p.x1 - p.x0) * unit(random));
  at.push_back(p.x0 - (p.x1 - p.x0) * 3.0f * unit(random));
  at.push_back(p.x1 + (p.x1 - p.x0) * 3.0f * unit(random));
  return at;
}

TEST(HermiteValue, IsTheExactCubicRoundedToTheNearestReal) {
  std::mt19937 random(21);
  for (int trial = 0; trial < 3000; ++trial) {
    const piece p = random_piece(random);
    SCOPED_TRACE(describe(p));
    for (const float at : abscissae_of(p, random)) {
      const float value = hermite_value(p, at);
      if (!std::isfinite(value)) continue;  // far outside, beyond the floats
      ASSERT_TRUE(rounds_exactly(p, at, value));
    }
  }
}

// The exact decision alone, from brackets of 1 to 2^32 Reals round the answer: it finds
// the rounded cubic wherever it starts (every piece then takes the exact path).
TEST(HermiteValue, DecidesExactlyFromAnyBracket) {
  std::mt19937 random(22);
  for (int trial = 0; trial < 300; ++trial) {
    const piece p = random_piece(random);
    SCOPED_TRACE(describe(p));
    const std::vector<float> abscissae = abscissae_of(p, random);
    for (std::size_t i = 0; i < abscissae.size(); i += 3) {
      const float at = abscissae[i];
      if (at < p.x0 || at > p.x1) continue;
      const float want = hermite_value(p, at);
      if (!std::isfinite(want)) continue;  // a slope not finite: no exact cubic
      float below = want;
      float above = want;
      const auto wide = random() % 3 == 0 ? std::uint64_t{1} << (random() % 20) : 1 + random() % 3;
      for (std::uint64_t step = 0; step < wide && std::isfinite(below); ++step)
        below = std::nextafter(below, -INFINITY);
      for (std::uint64_t step = 0; step < wide && std::isfinite(above); ++step) above = std::nextafter(above, INFINITY);
      if (trial % 50 == 0) {
        below = -INFINITY;
        above = INFINITY;
      }
      const float got = knotcurve::detail::exactly_rounded(p, at, below, above);
      ASSERT_TRUE(rounds_exactly(p, at, got)) << "from " << below << " to " << above;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << "at " << at;
    }
  }
}

// Cubics that are straight lines through ordinates two units apart: a quarter and three
// quarters of the way the line is midway between two floats, and goes to the even one.
TEST(HermiteValue, TiesGoToTheEvenRealAndZeroIsPositive) {
  const float up = std::ldexp(1.0f, -22);  // two units of 1
  struct tie_case {
    piece p;
    float at;
    float want;
  };
  const float tiny = 0x1p-140f;
  const tie_case cases[] = {
      {{0, 1, 1, 1 + up, up, up, true}, 0.25f, 1.0f},                                // 1 + 2^-24: to 1
      {{0, 1, 1, 1 + up, up, up, true}, 0.75f, 1 + up},                              // 1 + 3 2^-24: to 1 + 2^-22
      {{0, 1, 1, 1 + up, up, up, false}, 0.5f, 1 + up / 2},                          // exact
      {{0, 1, -1, 1, 2, 2, true}, 0.5f, 0.0f},                                       // exactly 0: +0
      {{0, 1, -1, 1, 2, 2, true}, 0.5f - 0x1p-25f, -0x1p-24f},                       // exact
      {{0, 1, -tiny, tiny, 2 * tiny, 2 * tiny, true}, 0.5f - 0x1p-11f, 0.0f},        // -2^-150: to +0
      {{0, 1, -tiny, tiny, 2 * tiny, 2 * tiny, true}, 0.5f - 0x3p-12f, -0x1p-149f},  // -1.5 2^-150
      {{0, 1, tiny, -tiny, -2 * tiny, -2 * tiny, false}, 0.5f + 0x1p-11f, 0.0f},     // the same mirrored
  };
  std::vector<tie_case> all(std::begin(cases), std::end(cases));
  // Ties that the wider type does not meet exactly: knots j 2^-24, j 2^-24 at 0 and
  // w = u + v, u and v powers of two, d0 = w^2 / (u v^2), d1 = 0, so that at u the cubic
  // is j 2^-24 + d0 u v^2 / w^2 = 1 + j 2^-24 exactly, j odd, while t = u / w and
  // s = v / w are not exact and their rounding shows in the sum; ties from x0 (u < v)
  // and from x1.
  for (const float u : {1.0f, 2.0f, 4.0f, 8.0f, 64.0f}) {
    for (const float v : {1.0f, 2.0f, 4.0f, 8.0f, 32.0f}) {
      const float w = u + v;
      const float d0 = (w * w) / (u * v * v);
      for (const float j : {1.0f, 3.0f, 5.0f}) {
        const float y = j * 0x1p-24f;
        const float want = j == 1.0f ? 1.0f : 1.0f + 0x1p-22f;  // the even neighbour
        all.push_back({{0.0f, w, y, y, d0, 0.0f, false}, u, want});
        all.push_back({{-w, 0.0f, y, y, 0.0f, -d0, false}, -u, want});  // mirrored
      }
    }
  }
  for (const tie_case& c : all) {
    SCOPED_TRACE(describe(c.p) + " at " + std::to_string(c.at));
    const float got = hermite_value(c.p, c.at);
    EXPECT_TRUE(rounds_exactly(c.p, c.at, got));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.want));
  }
}

// Every float of intervals a few hundred Reals wide with slopes at and just past the
// limit: the values never fall, stay between the ordinates and meet them at the knots;
// the unlimited cubic with the same slopes does overshoot.
TEST(HermiteValue, MonotonePiecesNeverTurnBack) {
  const float x0 = 1.0f;
  const float x1 = 1.0f + 512 * 0x1p-23f;
  const float y0 = 2.0f;
  const float y1 = 2.0f + 1e-3f;
  const float secant = (y1 - y0) / (x1 - x0);
  for (const float factor : {0.0f, 1.0f, 2.9999f, 3.0f, 3.0001f, 4.0f, 100.0f}) {
    for (const bool at_start : {true, false}) {
      SCOPED_TRACE(std::to_string(factor) + (at_start ? " at the start" : " at the end"));
      const float slope = factor * secant;
      const piece p{x0, x1, y0, y1, at_start ? slope : secant, at_start ? secant : slope, true};
      float before = -INFINITY;
      for (float at = x0; at <= x1; at = std::nextafter(at, INFINITY)) {
        const float value = hermite_value(p, at);
        ASSERT_GE(value, before) << "at " << at;
        ASSERT_GE(value, y0) << "at " << at;
        ASSERT_LE(value, y1) << "at " << at;
        before = value;
      }
      EXPECT_EQ(hermite_value(p, x0), y0);
      EXPECT_EQ(hermite_value(p, x1), y1);
    }
  }
  const piece steep{x0, x1, y0, y1, 6.0f * secant, secant, false};
  float highest = y0;
  for (float at = x0; at <= x1; at = std::nextafter(at, INFINITY))
    highest = std::max(highest, hermite_value(steep, at));
  EXPECT_GT(highest, y1);
}

// A slope that is not finite (a rise over a width that rounds to zero) is limited to
// three times the rise like any other: the monotone value stays finite and inside.
TEST(HermiteValue, AnInfiniteSlopeIsLimitedToo) {
  const piece p{0.0f, 1e-30f, 0.0f, 1e30f, INFINITY, 0.0f, true};
  for (const float at : {0.0f, 1e-31f, 5e-31f, 9e-31f, 1e-30f}) {
    const float value = hermite_value(p, at);
    EXPECT_TRUE(rounds_exactly(p, at, value)) << at;
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1e30f);
  }
}

}  // namespace
