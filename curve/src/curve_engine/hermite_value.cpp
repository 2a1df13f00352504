// SPDX-License-Identifier: MIT
// The rare side of the Hermite value: on which side of a rounding boundary the exact cubic lies.
#include "curve_engine/hermite_value.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace knotcurve::detail {
namespace {

// Every quantity below is exact: a Real, a midpoint of two neighbouring Reals, their
// differences and products of at most five of them. In the wider type W each such
// product and each partial sum of them is a multiple of the smallest product of five
// Reals' units (2^-750 for float, above double's subnormals) and at most 2^650 (for
// float in double), so the error-free transformations below are exact: a + b is
// sum + error and a * b is product + error, both pairs in W.
template <typename W>
void two_sum(W a, W b, W& sum, W& error) {
  sum = a + b;
  const W b_part = sum - a;
  const W a_part = sum - b_part;
  error = (a - a_part) + (b - b_part);
}

template <typename W>
void two_product(W a, W b, W& product, W& error) {
  product = a * b;
  error = std::fma(a, b, -product);
}

// A difference of two W values exactly, as high + low.
template <typename W>
struct exact_difference {
  std::array<W, 2> part;
  exact_difference(W a, W b) { two_sum(a, -b, part[1], part[0]); }
  [[nodiscard]] int sign() const { return part[1] > 0 ? 1 : (part[1] < 0 ? -1 : 0); }
};

// A sum of W values held exactly as Shewchuk's nonoverlapping expansion, its terms by
// increasing magnitude and none zero, so that its sign is that of its last term. Each
// added value adds at most one term; `capacity` is the most values ever added.
template <typename W, std::size_t capacity>
class exact_sum {
 public:
  // Shewchuk's Grow-Expansion, the zeros dropped.
  void add(W value) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      W error;
      two_sum(value, term_[i], value, error);
      if (error != W(0)) term_[kept++] = error;
    }
    if (value != W(0)) term_[kept++] = value;
    size_ = kept;
  }
  // The product of the factors, exactly (Shewchuk's Scale-Expansion once per factor
  // after the first: 2^(f-1) terms at most for f factors), added.
  template <std::size_t factors>
  void add_product(const std::array<W, factors>& factor) {
    std::array<W, std::size_t{1} << (factors - 1)> product{};
    std::size_t terms = 0;
    if (factor[0] != W(0)) product[terms++] = factor[0];
    for (std::size_t f = 1; f < factors && terms > 0; ++f) {
      decltype(product) scaled{};
      std::size_t made = 0;
      W high;
      W low;
      two_product(product[0], factor[f], high, low);
      if (low != W(0)) scaled[made++] = low;
      for (std::size_t i = 1; i < terms; ++i) {
        W big;
        W small;
        two_product(product[i], factor[f], big, small);
        two_sum(high, small, high, low);
        if (low != W(0)) scaled[made++] = low;
        two_sum(big, high, high, low);
        if (low != W(0)) scaled[made++] = low;
      }
      if (high != W(0)) scaled[made++] = high;
      product = scaled;
      terms = made;
    }
    for (std::size_t i = 0; i < terms; ++i) add(product[i]);
  }
  [[nodiscard]] int sign() const { return size_ == 0 ? 0 : (term_[size_ - 1] > W(0) ? 1 : -1); }

 private:
  std::array<W, capacity> term_{};
  std::size_t size_ = 0;
};

// The scaled slope D = d w of one end as the cubic takes it, as a sum of two products
// of two W values: d w itself, 0, or 3 dy, decided exactly as limited_slope decides on
// the rounded values.
template <typename W>
using scaled_slope = std::array<std::array<W, 2>, 2>;

template <typename W>
scaled_slope<W> scaled_slope_of(W slope, const exact_difference<W>& width, const exact_difference<W>& dy,
                                bool monotone) {
  const scaled_slope<W> own = {{{slope, width.part[0]}, {slope, width.part[1]}}};
  const scaled_slope<W> cap = {{{W(3), dy.part[0]}, {W(3), dy.part[1]}}};
  if (!monotone) return own;
  const int rising = dy.sign();
  if (rising == 0 || !(slope * W(rising) > W(0))) return {};  // 0: products of zeros
  if (std::isinf(slope)) return cap;
  exact_sum<W, 8> excess;  // d w - 3 dy
  for (std::size_t i = 0; i < 2; ++i) {
    excess.add_product(std::array<W, 2>{slope, width.part[i]});
    excess.add_product(std::array<W, 2>{W(-3), dy.part[i]});
  }
  return excess.sign() * rising > 0 ? cap : own;
}

// The sign of F(X) - m, m a W value: that of
//
//   F w^3 - m w^3 = (y0 - m) v^2 (w + 2u) + (y1 - m) u^2 (w + 2v) + u v^2 D0 - u^2 v D1
//
// (as v^2 (w + 2u) + u^2 (w + 2v) = (u + v)^3 = w^3, w > 0), each difference split
// exactly in two parts and the products multiplied out: 2 * 4 * 4 products of four
// factors (8 terms at most) for each ordinate, 2 * 2 * 2 * 2 of five (16 terms) for
// each slope, so 1024 terms at most.
template <typename Real, typename W>
int side_of(const hermite_piece<Real>& piece, Real abscissa, W m) {
  const exact_difference<W> u(abscissa, piece.x0);
  const exact_difference<W> v(piece.x1, abscissa);
  const exact_difference<W> w(piece.x1, piece.x0);
  const exact_difference<W> dy(piece.y1, piece.y0);
  const exact_difference<W> start(piece.y0, m);
  const exact_difference<W> end(piece.y1, m);
  const scaled_slope<W> D0 = scaled_slope_of<W>(piece.d0, w, dy, piece.monotone);
  const scaled_slope<W> D1 = scaled_slope_of<W>(piece.d1, w, dy, piece.monotone);
  const std::array<W, 4> w_2u = {w.part[0], w.part[1], u.part[0] + u.part[0], u.part[1] + u.part[1]};
  const std::array<W, 4> w_2v = {w.part[0], w.part[1], v.part[0] + v.part[0], v.part[1] + v.part[1]};
  exact_sum<W, 1024> sum;
  for (std::size_t i = 0; i < 2; ++i) {
    for (std::size_t j = 0; j < 2; ++j) {
      for (std::size_t k = 0; k < 2; ++k) {
        for (std::size_t l = 0; l < 4; ++l) {
          sum.add_product(std::array<W, 4>{start.part[i], v.part[j], v.part[k], w_2u[l]});
          sum.add_product(std::array<W, 4>{end.part[i], u.part[j], u.part[k], w_2v[l]});
        }
        for (std::size_t l = 0; l < 2; ++l) {
          const auto& d0 = D0[l];
          const auto& d1 = D1[l];
          sum.add_product(std::array<W, 5>{u.part[i], v.part[j], v.part[k], d0[0], d0[1]});
          sum.add_product(std::array<W, 5>{-u.part[i], u.part[j], v.part[k], d1[0], d1[1]});
        }
      }
    }
  }
  return sum.sign();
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

// The boundary between the Real of key - 1 and that of key: their midpoint, exact in
// W; beside the infinities the midpoint of the largest finite Real and the next power
// of two, where rounding overflows.
template <typename Real, typename W>
W boundary_below(std::int64_t key) {
  constexpr Real largest = std::numeric_limits<Real>::max();
  const W overflow = W(largest) + (W(largest) - W(std::nextafter(largest, Real(0)))) / W(2);
  const std::int64_t infinity = key_of(std::numeric_limits<Real>::infinity());
  if (key == infinity) return overflow;
  if (key - 1 == -infinity) return -overflow;
  return (W(real_of<Real>(key - 1)) + W(real_of<Real>(key))) / W(2);
}

}  // namespace

template <typename Real>
Real exactly_rounded(const hermite_piece<Real>& piece, Real abscissa, Real below, Real above) {
  using W = typename wider<Real>::type;
  // F rounds to the Real of key k or above where F lies above the boundary below k,
  // or on it with k's Real even (ties to even; neighbouring keys alternate in parity).
  // That holds for k = low: the largest k up to high for which it holds is F rounded.
  std::int64_t low = key_of(below);
  std::int64_t high = key_of(above);
  while (low < high) {
    const auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    const std::int64_t middle = low + static_cast<std::int64_t>(span / 2 + span % 2);
    const int side = side_of<Real, W>(piece, abscissa, boundary_below<Real, W>(middle));
    const bool even = ((middle < 0 ? -middle : middle) & 1) == 0;
    if (side > 0 || (side == 0 && even)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return real_of<Real>(low);
}

template float exactly_rounded(const hermite_piece<float>&, float, float, float);

}  // namespace knotcurve::detail
