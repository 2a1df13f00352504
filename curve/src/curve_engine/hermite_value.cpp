// SPDX-License-Identifier: MIT
// The rare side of the Hermite value: on which side of a rounding boundary the exact cubic lies.
#include "curve_engine/hermite_value.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace knotcurve::detail {
namespace {

// An exact number: a sign, an integer magnitude in base 2^32 (lowest digit first) and
// one binary exponent for all its digits.
//
// Every number below is a finite Real (a multiple of 2^lowest under 2^highest, lowest
// and highest those of the Real's subnormals and overflow), 2^highest, 2 or 3, or a sum
// or product of such numbers with at most five factors in a product. Its exponent is
// never below 5 lowest: a Real's is that of its lowest bit, a product's is the sum of
// its factors', a sum's the smaller of its terms'. Its magnitude is below
// 2^(5 highest + 9): the distances u, v, w are below 2^(highest + 1) and w + 2u below
// 2^(highest + 3); a scaled slope (d w, or 3 dy) below 2^(2 highest + 1); so each term
// of side_of below is under 2^(5 highest + 5) and their sum, doubled, under
// 2^(5 highest + 8), beside a boundary's term under 2^(4 highest + 5). So its digits
// span at most 5 (highest - lowest) + 9 bits from its exponent (10499 for double, 1394
// for float); a product's digits and a shifted number's, before the top one is
// trimmed, take one more, and a sum's carry another.
template <typename Real>
class exact {
  static constexpr int lowest = std::numeric_limits<Real>::min_exponent - std::numeric_limits<Real>::digits;
  static constexpr int highest = std::numeric_limits<Real>::max_exponent;
  static constexpr std::size_t capacity = (5 * (highest - lowest) + 9 + 31) / 32 + 2;

 public:
  exact() = default;
  explicit exact(Real value) {
    if (value == Real(0)) return;
    int binary = 0;
    const double fraction = std::frexp(std::fabs(static_cast<double>(value)), &binary);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    exponent_ = binary - 53 + zeros;
    digit_[0] = static_cast<std::uint32_t>(mantissa);
    digit_[1] = static_cast<std::uint32_t>(mantissa >> 32);
    size_ = digit_[1] != 0 ? 2 : 1;
    negative_ = value < Real(0);
  }
  static exact power_of_two(int exponent) {
    exact power;
    power.digit_[0] = 1;
    power.size_ = 1;
    power.exponent_ = exponent;
    return power;
  }
  [[nodiscard]] int sign() const { return size_ == 0 ? 0 : (negative_ ? -1 : 1); }

  exact operator-() const {
    exact negated = *this;
    negated.negative_ = size_ != 0 && !negative_;
    return negated;
  }
  friend exact operator*(const exact& a, const exact& b) {
    exact product;
    if (a.size_ == 0 || b.size_ == 0) return product;
    for (std::size_t i = 0; i < a.size_; ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.size_; ++j) {
        const std::uint64_t sum = std::uint64_t{a.digit_[i]} * b.digit_[j] + product.digit_[i + j] + carry;
        product.digit_[i + j] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
      product.digit_[i + b.size_] = static_cast<std::uint32_t>(carry);
    }
    product.size_ = a.size_ + b.size_;
    product.exponent_ = a.exponent_ + b.exponent_;
    product.negative_ = a.negative_ != b.negative_;
    product.trim();
    return product;
  }
  friend exact operator+(const exact& a, const exact& b) {
    if (a.size_ == 0) return b;
    if (b.size_ == 0) return a;
    if (a.exponent_ > b.exponent_) return aligned_sum(a.at_exponent(b.exponent_), b);
    if (b.exponent_ > a.exponent_) return aligned_sum(a, b.at_exponent(a.exponent_));
    return aligned_sum(a, b);
  }
  friend exact operator-(const exact& a, const exact& b) { return a + -b; }

 private:
  // a + b for numbers of one exponent, neither 0.
  static exact aligned_sum(const exact& a, const exact& b) {
    if (a.negative_ == b.negative_) {
      exact sum;
      std::uint64_t carry = 0;
      const std::size_t size = std::max(a.size_, b.size_);
      for (std::size_t i = 0; i < size; ++i) {
        carry += std::uint64_t{a.digit_[i]} + b.digit_[i];
        sum.digit_[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
      }
      sum.digit_[size] = static_cast<std::uint32_t>(carry);
      sum.size_ = size + 1;
      sum.exponent_ = a.exponent_;
      sum.negative_ = a.negative_;
      sum.trim();
      return sum;
    }
    const int order = compare_magnitudes(a, b);
    if (order == 0) return {};
    const exact& larger = order > 0 ? a : b;
    const exact& smaller = order > 0 ? b : a;
    exact difference;
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < larger.size_; ++i) {
      const std::uint64_t take = std::uint64_t{smaller.digit_[i]} + borrow;
      borrow = larger.digit_[i] < take ? 1 : 0;
      difference.digit_[i] = static_cast<std::uint32_t>((std::uint64_t{1} << 32) * borrow + larger.digit_[i] - take);
    }
    difference.size_ = larger.size_;
    difference.exponent_ = a.exponent_;
    difference.negative_ = larger.negative_;
    difference.trim();
    return difference;
  }
  // The same number with the lower exponent given.
  [[nodiscard]] exact at_exponent(int exponent) const {
    const auto shift = static_cast<std::size_t>(exponent_ - exponent);
    const std::size_t words = shift / 32;
    const std::size_t bits = shift % 32;
    exact shifted;
    for (std::size_t i = 0; i < size_; ++i) {
      const std::uint64_t moved = std::uint64_t{digit_[i]} << bits;
      shifted.digit_[i + words] |= static_cast<std::uint32_t>(moved);
      shifted.digit_[i + words + 1] |= static_cast<std::uint32_t>(moved >> 32);
    }
    shifted.size_ = size_ + words + 1;
    shifted.exponent_ = exponent;
    shifted.negative_ = negative_;
    shifted.trim();
    return shifted;
  }
  void trim() {
    while (size_ > 0 && digit_[size_ - 1] == 0) --size_;
    if (size_ == 0) negative_ = false;
  }
  // For numbers of one exponent.
  static int compare_magnitudes(const exact& a, const exact& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (std::size_t i = a.size_; i-- > 0;) {
      if (a.digit_[i] != b.digit_[i]) return a.digit_[i] < b.digit_[i] ? -1 : 1;
    }
    return 0;
  }

  std::array<std::uint32_t, capacity> digit_{};
  std::size_t size_ = 0;
  int exponent_ = 0;
  bool negative_ = false;
};

// The scaled slope D = d w of one end as the cubic takes it: d w itself, 0, or 3 dy,
// decided exactly as limited_slope decides on the rounded values.
template <typename Real>
exact<Real> scaled_slope(Real slope, const exact<Real>& w, const exact<Real>& dy, bool monotone) {
  if (!monotone) return exact<Real>(slope) * w;
  const int rising = dy.sign();
  if (rising == 0 || !(slope * static_cast<Real>(rising) > Real(0))) return {};  // 0
  const exact<Real> cap = exact<Real>(Real(3)) * dy;
  if (std::isinf(slope)) return cap;
  const exact<Real> own = exact<Real>(slope) * w;
  return (own - cap).sign() * rising > 0 ? cap : own;
}

// The Reals in order as integers: the magnitude's bits, negated for a negative Real
// (both zeros are 0, which stands for +0).
template <typename Real>
using real_bits = std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t>;

template <typename Real>
std::int64_t key_of(Real value) {
  const auto bits = std::bit_cast<real_bits<Real>>(value);
  const real_bits<Real> sign_bit = real_bits<Real>{1} << (8 * sizeof(Real) - 1);
  const auto magnitude = static_cast<std::int64_t>(bits & ~sign_bit);
  return (bits & sign_bit) != 0 ? -magnitude : magnitude;
}

template <typename Real>
Real real_of(std::int64_t key) {
  const real_bits<Real> sign_bit = real_bits<Real>{1} << (8 * sizeof(Real) - 1);
  const auto magnitude = static_cast<real_bits<Real>>(key < 0 ? -key : key);
  return std::bit_cast<Real>(key < 0 ? magnitude | sign_bit : magnitude);
}

// Twice the boundary between the Real of key - 1 and that of key: their sum; beside
// the infinities the sum of the largest finite Real and the next power of two, twice
// the least magnitude that rounds to an infinity.
template <typename Real>
exact<Real> twice_boundary_below(std::int64_t key) {
  using limits = std::numeric_limits<Real>;
  const std::int64_t infinity = key_of(limits::infinity());
  if (key == infinity || key - 1 == -infinity) {
    const exact<Real> overflow = exact<Real>(limits::max()) + exact<Real>::power_of_two(limits::max_exponent);
    return key == infinity ? overflow : -overflow;
  }
  return exact<Real>(real_of<Real>(key - 1)) + exact<Real>(real_of<Real>(key));
}

// The sign of F(X) - m, m the boundary below the Real of key: as w > 0, that of
//
//   2 w^3 (F - m) = 2 (y0 v^2 (w + 2u) + y1 u^2 (w + 2v) + u v (D0 v - D1 u)) - 2m w^3.
template <typename Real>
int side_of(const hermite_piece<Real>& piece, Real abscissa, std::int64_t key) {
  using number = exact<Real>;
  const number x0(piece.x0);
  const number x1(piece.x1);
  const number at(abscissa);
  const number u = at - x0;
  const number v = x1 - at;
  const number w = x1 - x0;
  const number y0(piece.y0);
  const number y1(piece.y1);
  const number dy = y1 - y0;
  const number D0 = scaled_slope(piece.d0, w, dy, piece.monotone);
  const number D1 = scaled_slope(piece.d1, w, dy, piece.monotone);
  const number cubic = y0 * (v * v) * (w + u + u) + y1 * (u * u) * (w + v + v) + u * v * (D0 * v - D1 * u);
  return (number(Real(2)) * cubic - twice_boundary_below<Real>(key) * (w * w * w)).sign();
}

}  // namespace

template <typename Real>
Real exactly_rounded(const hermite_piece<Real>& piece, Real abscissa, Real below, Real above) {
  // F rounds to the Real of key k or above where F lies above the boundary below k,
  // or on it with k's Real even (ties to even; neighbouring keys alternate in parity).
  // That holds for k = low: the largest k up to high for which it holds is F rounded.
  std::int64_t low = key_of(below);
  std::int64_t high = key_of(above);
  while (low < high) {
    const auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    const std::int64_t middle = low + static_cast<std::int64_t>(span / 2 + span % 2);
    const int side = side_of(piece, abscissa, middle);
    const bool even = ((middle < 0 ? -middle : middle) & 1) == 0;
    if (side > 0 || (side == 0 && even)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return real_of<Real>(low);
}

template <typename Real>
Real rounded_without_estimate(const hermite_piece<Real>& piece, Real abscissa, Real estimate) {
  const bool knots_finite =
      std::isfinite(piece.x0) && std::isfinite(piece.x1) && std::isfinite(piece.y0) && std::isfinite(piece.y1);
  const bool slopes_finite = std::isfinite(piece.d0) && std::isfinite(piece.d1);
  if (!std::isfinite(abscissa) || !knots_finite || (!piece.monotone && !slopes_finite)) return estimate;
  constexpr Real infinity = std::numeric_limits<Real>::infinity();
  const bool inside = abscissa >= piece.x0 && abscissa <= piece.x1;
  Real below = piece.monotone && inside ? std::min(piece.y0, piece.y1) : -infinity;
  Real above = piece.monotone && inside ? std::max(piece.y0, piece.y1) : infinity;
  if (inside) {
    // Near a knot (an abscissa among the subnormals beside a knot at 0, say) F is
    // within B = 2 q (|dy| + |D0| + |D1|) of the nearer knot's ordinate, q the nearer
    // distance over w (at most 1/2): from x0, |F - y0| <= 3 |dy| t^2 + t (|D0| + |D1| t),
    // and the mirror from x1; limited slopes are at most |d w| + 3 |dy|. B is computed
    // with factors 1 + 2^-40 over its few roundings, the smallest subnormal over the
    // underflow of q and 2^-1070 over those of the rest, and the Reals nearest y -+ B
    // bracket F rounded.
    const bool from_x0 = abscissa - piece.x0 <= piece.x1 - abscissa;
    const Real w = piece.x1 - piece.x0;
    const Real q = (from_x0 ? abscissa - piece.x0 : piece.x1 - abscissa) / w * (Real(1) + Real(0x1p-40)) +
                   std::numeric_limits<Real>::denorm_min();  // above the quotient, should it underflow
    const Real rise = std::fabs(piece.y1 - piece.y0);
    const Real slopes = std::fabs(piece.d0 * w) + std::fabs(piece.d1 * w) + (piece.monotone ? Real(6) * rise : Real(0));
    const Real bound = (Real(2) * q) * (rise + slopes) * (Real(1) + Real(0x1p-40)) + Real(0x1p-1070);
    const Real y = from_x0 ? piece.y0 : piece.y1;
    if (std::isfinite(bound)) {
      below = std::max(below, y - bound);
      above = std::min(above, y + bound);
    }
  }
  return exactly_rounded(piece, abscissa, below, above);
}

template float exactly_rounded(const hermite_piece<float>&, float, float, float);
template double exactly_rounded(const hermite_piece<double>&, double, double, double);
template float rounded_without_estimate(const hermite_piece<float>&, float, float);
template double rounded_without_estimate(const hermite_piece<double>&, double, double);

}  // namespace knotcurve::detail
