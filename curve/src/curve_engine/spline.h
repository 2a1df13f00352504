// SPDX-License-Identifier: MIT
// The cubic spline through a table of knots, under the usual end conditions.
//
// Arrays are indexed from 0 here: knot k of the textbook numbering is element k - 1.
// Every step is in the element type Real (float or double), each product and quotient
// rounded on its own, in the order written; the routines test none of their inputs, so
// zero widths or pivots give infinities or NaN.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textrec/curve.h"

namespace knotcurve {

// The width x[i + 1] - x[i] of interval i, and its slope (y[i + 1] - y[i]) / width.
template <typename Real>
Real interval_width(const Real* x, std::size_t i) {
  return x[i + 1] - x[i];
}
template <typename Real>
Real interval_slope(const Real* x, const Real* y, std::size_t i) {
  return (y[i + 1] - y[i]) / interval_width(x, i);
}

// What fixes the two degrees of freedom a spline has beyond passing through its knots.
using end_kind = textrec::curve_end;
template <typename Real>
using basic_end_condition = textrec::basic_end_condition<Real>;
using end_condition = textrec::end_condition;

// Sets p[0..n] to the second derivative at each of the n + 1 knots (x[k], y[k]) of
// the natural spline (p[0] = p[n] = 0). Does nothing for n < 0; x and y are not written.
template <typename Real>
void cubic_spline(std::int32_t n, const Real* x, const Real* y, Real* p);

// The same under any end condition (natural gives the very bytes of the form above).
// Not-a-knot on three knots is the parabola through them, on two the straight line;
// periodic relies on y[0] == y[n] and is the constant on two knots.
template <typename Real>
void cubic_spline(std::int32_t n, const Real* x, const Real* y, Real* p, const basic_end_condition<Real>& ends);

// The spline's value at `abscissa` on interval k (from x[k] to x[k + 1]), from the knots
// and the second derivatives p that cubic_spline gives.
template <typename Real>
Real spline_value(std::int32_t k, Real abscissa, const Real* x, const Real* y, const Real* p);

// Whether spline_value's formula can leave the reals for an abscissa between the knots of
// interval k although the knots and p are finite: it divides ordinates by the width.
template <typename Real>
bool spline_value_may_overflow(std::int32_t k, const Real* x, const Real* y, const Real* p);

// Solves the m-by-m tridiagonal system A * solution = rhs without pivoting, where
// A(i,i) = diagonal[i], A(i,i+1) = superdiagonal[i], A(i+1,i) = subdiagonal[i].
// The other inputs are only read, so both off-diagonals may be one array, and solution
// may be rhs (solved in place); it overlaps no other input. Does nothing for m < 1.
template <typename Real>
void tridiagonal_linear_eq(std::int32_t m, const Real* diagonal, const Real* superdiagonal, const Real* subdiagonal,
                           const Real* rhs, Real* solution);

// The same solve with the m - 1 elimination factors stored in `factor` instead of scratch
// of its own. Factor i is stored only after diagonal[i] was last read, so factor may be
// diagonal, which the solve then overwrites; it overlaps no other argument.
template <typename Real>
void tridiagonal_linear_eq(std::int32_t m, const Real* diagonal, const Real* superdiagonal, const Real* subdiagonal,
                           const Real* rhs, Real* solution, Real* factor);

}  // namespace knotcurve
