// SPDX-License-Identifier: MIT
// The value of a Hermite cubic between two knots: the exact cubic's value, rounded once.
//
// The cubic through (x0, y0) and (x1, y1) with slopes d0 and d1 is, in the exact
// distances u = X - x0, v = x1 - X, w = x1 - x0 (no rounding anywhere),
//
//   F(X) = (y0 v^2 (w + 2u) + y1 u^2 (w + 2v) + u v (D0 v - D1 u)) / w^3,
//   D0 = d0 w,  D1 = d1 w  (the slopes in the normalised distance u / w),
//
// and the value is F(X) rounded to the nearest Real (ties to even, a zero +0). For a
// monotone piece D0 and D1 are first limited, exactly, to lie between 0 and 3 dy
// (dy = y1 - y0): inside that square the cubic is monotone over the whole interval
// (Fritsch and Carlson), and as rounding to nearest is monotone too, the values never
// turn back, never leave [min(y0, y1), max(y0, y1)] and are y0 and y1 at the knots,
// whatever the rounding of the slopes. The knots mirrored (x -> -x) give the
// mirrored F, so the mirrored values.
//
// The value is worked out in a wider type with a bound on its error; only where that
// bound straddles a rounding boundary of Real is the side decided exactly (exact sums
// of exact products in the wider type), rarely (about once in 10^7 for float).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace knotcurve {

// The wider type the value is worked out in: it holds every product of five Reals
// exactly (an exponent range six times Real's, checked below), and the more digits it
// has beyond Real's, the rarer the exact decisions. (For double, long double would
// hold the products, but with 11 more digits on x86 and none elsewhere the exact
// decisions would be frequent or impossible: the double curves are not rounded once.)
template <typename Real>
struct wider;
template <>
struct wider<float> {
  using type = double;
};

// One interval's cubic: x0 < x1, the ordinates, the slopes, and whether it is monotone.
template <typename Real>
struct hermite_piece {
  Real x0, x1;
  Real y0, y1;
  Real d0, d1;
  bool monotone;
};

namespace detail {

// The scaled slope D limited to between 0 and 3 dy (0 where dy is 0, or D of the other
// sign or NaN): D itself where it lies there.
template <typename W>
W limited_slope(W slope, W dy) {
  const W cap = W(3) * dy;
  if (dy > 0) return slope > 0 ? (slope < cap ? slope : cap) : W(0);
  if (dy < 0) return slope < 0 ? (slope > cap ? slope : cap) : W(0);
  return W(0);
}

// F(X) rounded to the nearest Real, given Reals below <= round(F(X)) <= above, below < above.
template <typename Real>
Real exactly_rounded(const hermite_piece<Real>& piece, Real abscissa, Real below, Real above);

}  // namespace detail

template <typename Real>
Real hermite_value(const hermite_piece<Real>& piece, Real abscissa) {
  using W = typename wider<Real>::type;
  using real_limits = std::numeric_limits<Real>;
  using wide_limits = std::numeric_limits<W>;
  static_assert(
      wide_limits::digits > real_limits::digits && wide_limits::max_exponent >= 6 * real_limits::max_exponent &&
          wide_limits::min_exponent - wide_limits::digits <= 6 * (real_limits::min_exponent - real_limits::digits),
      "the wider type must hold products of five Reals exactly");
  // F in the wider type from the knot nearer X (the one with the smaller distance):
  //
  //   from x0:  F = y0 + dy t^2 (1 + 2s) + P        t = u / w, s = v / w
  //   from x1:  F = y1 - dy s^2 (1 + 2t) + P        P = t s (D0 s - D1 t)
  //
  // (both are the cubic above, as t + s = 1). With e the unit roundoff of W, each
  // operation rounds by a factor 1 + d, |d| <= e; the rounded differences and
  // quotients make t and s within factors (1 + e)^3, dy within (1 + e), D0 and D1
  // within (1 + e)^4 (the product with w, and the limit 3 dy, rounded twice; where
  // the rounded and the exact slope are limited differently, both lie within those
  // factors of 3 dy). Then, as 1 + 2s (or 1 + 2t) adds two positive terms (the form
  // from x0 serves only where v > 0, the one from x1 only where u > 0), the term of dy
  // is within (1 + e)^14 of itself; each product in P within (1 + e)^8, their
  // difference within 9e of their magnitudes, P within 17e of
  // |t s| (|D0 s| + |D1 t|); and the two sums add 2e of the terms. So
  //
  //   |F~ - F| <= 19.1 e M,   M = |y| + |dy term| + |t s| (|D0 s| + |D1 t|),
  //
  // and M computed (rounded) is within 21e of itself: 32 e M~ bounds the error with
  // room for the rounding of the bound itself. No step can underflow but the last
  // product of P (every other nonzero quantity is at least 2^-900 for float in double,
  // a product of at most five Reals of at least 2^-149 or their quotients), which adds
  // at most the smallest subnormal; nor overflow (at most 2^970 for float in double,
  // even far outside the interval). F then lies within [F~ - E, F~ + E], and the Reals
  // nearest F~ -+ 2E, computed, bracket it, as rounding to nearest is monotone; where
  // they are one Real, that is F rounded.
  const W x0 = piece.x0;
  const W x1 = piece.x1;
  const W at = abscissa;
  const W u = at - x0;
  const W v = x1 - at;
  const W w = x1 - x0;
  const W t = u / w;
  const W s = v / w;
  const W dy = W(piece.y1) - W(piece.y0);
  W D0 = W(piece.d0) * w;
  W D1 = W(piece.d1) * w;
  if (piece.monotone) {
    D0 = detail::limited_slope(D0, dy);
    D1 = detail::limited_slope(D1, dy);
  }
  const W from_start = D0 * s;
  const W from_end = D1 * t;
  const W ts = t * s;
  const W P = ts * (from_start - from_end);
  const bool from_x0 = u <= v;
  const W rise = dy * (from_x0 ? (t * t) * (W(1) + (s + s)) : (s * s) * (W(1) + (t + t)));
  const W base = from_x0 ? W(piece.y0) : W(piece.y1);
  const W F = (from_x0 ? base + rise : base - rise) + P;
  const W magnitude =
      (std::fabs(base) + std::fabs(rise)) + std::fabs(ts) * (std::fabs(from_start) + std::fabs(from_end));
  const W error = (W(16) * wide_limits::epsilon()) * magnitude + W(16) * wide_limits::denorm_min();
  const auto below = static_cast<Real>(F - (error + error));
  const auto above = static_cast<Real>(F + (error + error));
  if (below == above) return below + Real(0);                                    // a zero of either sign is +0
  if (!(std::isfinite(F) && std::isfinite(error))) return static_cast<Real>(F);  // a slope not finite
  return detail::exactly_rounded(piece, abscissa, below, above);
}

}  // namespace knotcurve
