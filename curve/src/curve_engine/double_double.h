// SPDX-License-Identifier: MIT
// Double-double numbers: an unevaluated sum of two doubles, about 106 bits, from error-free transformations.
//
// A double_double is hi + lo with hi = fl(hi + lo), so |lo| <= ulp(hi) / 2. Its
// operations are those of Joldes, Muller and Popescu ("Tight and rigorous error bounds
// for basic building blocks of double-word arithmetic", ACM TOMS 44, 2017), whose
// relative errors, with u = 2^-53 and no double operation overflowing or underflowing,
// are at most 3u^2 for a sum (their Algorithm 6; 2u^2 with a double, Algorithm 4),
// 7u^2 for a product (Algorithm 10; 1.5u^2 + 4u^3 by a double, Algorithm 7) and
// 15u^2 + 56u^3 for a quotient (Algorithm 15); all below 2^-100 = 64u^2. The products
// split their factors (Veltkamp and Dekker) rather than take std::fma, which is exact
// too but a slow library call where the machine has no fused multiply-add; the split
// is exact for factors below 2^995 and the product's error exact where the product is
// at least 2^-969 (its error term then lies above the subnormals).
//
// Where some double operation does underflow, it adds an absolute error of at most
// 2^-1075 to its own result (sums of doubles never round there): the caller bounds that.
#pragma once

#include <cmath>

namespace knotcurve {

struct double_double {
  double hi = 0;
  double lo = 0;

  constexpr double_double() = default;
  constexpr explicit double_double(double value) : hi(value) {}
  constexpr double_double(double high, double low) : hi(high), lo(low) {}
  // The nearest double (one rounding of the exact hi + lo).
  constexpr explicit operator double() const { return hi + lo; }
};

namespace detail {

// a + b = sum + error exactly (Knuth), for any a and b whose sum does not overflow.
inline double_double two_sum(double a, double b) {
  const double sum = a + b;
  const double b_part = sum - a;
  const double a_part = sum - b_part;
  return {sum, (a - a_part) + (b - b_part)};
}

// The same for |a| >= |b| (or a = 0) (Dekker).
inline double_double fast_two_sum(double a, double b) {
  const double sum = a + b;
  return {sum, b - (sum - a)};
}

// a = high + low, each of at most 26 significant bits (Veltkamp), for |a| < 2^995.
inline double_double split(double a) {
  const double scaled = 134217729.0 * a;  // 2^27 + 1
  const double high = scaled - (scaled - a);
  return {high, a - high};
}

// a * b = product + error exactly (Dekker), under the conditions above.
inline double_double two_product(double a, double b) {
  const double product = a * b;
  const double_double a_parts = split(a);
  const double_double b_parts = split(b);
  const double error = (((a_parts.hi * b_parts.hi - product) + a_parts.hi * b_parts.lo) + a_parts.lo * b_parts.hi) +
                       a_parts.lo * b_parts.lo;
  return {product, error};
}

}  // namespace detail

inline double_double operator-(const double_double& a) { return {-a.hi, -a.lo}; }

inline double_double operator+(const double_double& a, const double_double& b) {
  const double_double high = detail::two_sum(a.hi, b.hi);
  const double_double low = detail::two_sum(a.lo, b.lo);
  const double_double first = detail::fast_two_sum(high.hi, high.lo + low.hi);
  return detail::fast_two_sum(first.hi, first.lo + low.lo);
}

inline double_double operator-(const double_double& a, const double_double& b) { return a + -b; }

// With a double (their Algorithm 4): relative error at most 2u^2.
inline double_double operator+(const double_double& a, double b) {
  const double_double high = detail::two_sum(a.hi, b);
  return detail::fast_two_sum(high.hi, a.lo + high.lo);
}

inline double_double operator*(const double_double& a, const double_double& b) {
  const double_double high = detail::two_product(a.hi, b.hi);
  const double cross = a.hi * b.lo + a.lo * b.hi;
  return detail::fast_two_sum(high.hi, high.lo + cross);
}

// By a double (their Algorithm 7): relative error at most 1.5u^2 + 4u^3.
inline double_double operator*(const double_double& a, double b) {
  const double_double high = detail::two_product(a.hi, b);
  const double_double first = detail::fast_two_sum(high.hi, a.lo * b);
  return detail::fast_two_sum(first.hi, first.lo + high.lo);
}

inline double_double operator/(const double_double& a, const double_double& b) {
  const double high = a.hi / b.hi;
  // what is left of a, over b
  const double_double times = b * high;
  const double_double left = detail::two_sum(a.hi, -times.hi);
  const double low = (left.hi + (left.lo + (a.lo - times.lo))) / b.hi;
  return detail::fast_two_sum(high, low);
}

// a - b exactly, for doubles whose difference does not overflow.
inline double_double exact_difference(double a, double b) { return detail::two_sum(a, -b); }

// The order of the values: that of the high parts, then of the low ones (hi = fl(hi +
// lo) makes a smaller hi a value no larger).
inline bool operator<(const double_double& a, const double_double& b) {
  return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}
inline bool operator>(const double_double& a, const double_double& b) { return b < a; }
inline bool operator<=(const double_double& a, const double_double& b) { return !(b < a); }

inline double_double fabs(const double_double& a) { return a.hi < 0 ? -a : a; }
inline bool isfinite(const double_double& a) { return std::isfinite(a.hi) && std::isfinite(a.lo); }

}  // namespace knotcurve
