// SPDX-License-Identifier: MIT
#include "curve_engine/spline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <source_location>
#include <string>
#include <utility>

#include "curve_engine/real_block.h"

namespace knotcurve {
namespace {

// Scratch arrays of one call, taken as a single block; memory that cannot be had is
// a memory_shortage naming the arrays.
template <typename Real>
class scratch {
 public:
  scratch(std::size_t count, const char* what, std::source_location where = std::source_location::current())
      : memory_(count, "not enough memory for " + std::to_string(count) + " Reals of " + what, where) {}
  // The next `count` Reals of the block.
  Real* take(std::size_t count) {
    Real* const part = memory_.get() + used_;
    used_ += count;
    return part;
  }

 private:
  real_block<Real> memory_;
  std::size_t used_ = 0;
};

// The back substitution U solution = z of both eliminations below, from the end:
// solution holds z, and `last` is z's last element, still in a register.
template <typename Real>
void back_substitute(std::size_t size, const Real* factor, Real* solution, Real last) {
  for (std::size_t i = size - 1; i-- > 0;) {
    last = solution[i] - factor[i] * last;
    solution[i] = last;
  }
}

}  // namespace

template <typename Real>
void tridiagonal_linear_eq(std::int32_t m, const Real* diagonal, const Real* superdiagonal, const Real* subdiagonal,
                           const Real* rhs, Real* solution) {
  if (m < 1) return;
  const auto size = static_cast<std::size_t>(m);
  scratch<Real> arrays(size - 1, "the tridiagonal solver's scratch");
  tridiagonal_linear_eq(m, diagonal, superdiagonal, subdiagonal, rhs, solution, arrays.take(size - 1));
}

template <typename Real>
void tridiagonal_linear_eq(std::int32_t m, const Real* diagonal, const Real* superdiagonal, const Real* subdiagonal,
                           const Real* rhs, Real* solution, Real* factor) {
  if (m < 1) return;
  const auto size = static_cast<std::size_t>(m);

  // Elimination (Thomas algorithm) factors A = L U, with d = diagonal,
  // s = superdiagonal, b = subdiagonal, P = pivot and f = factor:
  //
  //   | d1 s1          |   | P1             |   | 1  f1          |
  //   | b1 d2 s2       |   | b1 P2          |   |    1  f2       |
  //   |    b2 d3 ..    | = |    b2 P3       | x |       1  ..    |
  //   |       .. .. s  |   |       .. ..    |   |          .. f  |
  //   |          b  dm |   |          b  Pm |   |             1  |
  //
  // so f(i) = s(i) / P(i) and P(i+1) = d(i+1) - f(i) b(i). The forward substitution
  // L z = rhs, z(i+1) = (rhs(i+1) - z(i) b(i)) / P(i+1), goes along in the same loop,
  // so each pivot is needed only once, and z is kept in `solution`, which the back
  // substitution U solution = z then overwrites from the end: every value comes from
  // the same operands by the same operations as in three separate sweeps.
  //
  // Each step waits for the division of the step before, in both recurrences, so the
  // latest pivot, z and solution stay in registers: reading them back from the arrays
  // they were just stored to would put a store-to-load delay into every step. d(i) is
  // read for the last time by the step before the one that stores f(i), so the factors
  // may go over the diagonal.
  Real pivot = diagonal[0];
  Real z = rhs[0] / pivot;
  solution[0] = z;
  for (std::size_t i = 0; i + 1 < size; ++i) {
    const Real f = superdiagonal[i] / pivot;
    const Real b = subdiagonal[i];
    pivot = diagonal[i + 1] - f * b;
    z = (rhs[i + 1] - z * b) / pivot;
    factor[i] = f;
    solution[i + 1] = z;
  }
  back_substitute(size, factor, solution, z);
}

template <typename Real>
void cubic_spline(std::int32_t n, const Real* x, const Real* y, Real* p) {
  if (n < 0) return;
  const auto intervals = static_cast<std::size_t>(n);
  p[0] = Real(0);  // natural end conditions
  p[intervals] = Real(0);
  if (n < 2) return;
  const std::size_t m = intervals - 1;  // equations, one per interior knot
  scratch<Real> arrays(m - 1, "the spline's scratch");
  Real* const factor = arrays.take(m - 1);
  Real* const solution = p + 1;  // p(1) .. p(n-1) are the unknowns

  // Equation i belongs to knot i + 1 and is formed from the widths w and slopes
  // s = dy / w of intervals i and i + 1:
  //   w(i) p(i) + 2 (w(i) + w(i+1)) p(i+1) + w(i+1) p(i+2) = 6 (s(i+1) - s(i)),
  // so the diagonal is 2 (w(i) + w(i+1)), the right-hand side 6 (s(i+1) - s(i)) and both
  // off-diagonals w(i+1): the matrix is symmetric. It is solved as tridiagonal_linear_eq
  // solves it (see there), with each element formed inside the elimination just before
  // its one use, by the operations and in the order of forming the system first: the
  // sum of the widths rounded and then doubled by adding it to itself, each slope a
  // rounded quotient, their difference rounded before the product with 6. Each width and
  // slope is worked out once and carried to the next equation, which makes the same
  // bits as working it out again. So nothing but the factors, which the back
  // substitution needs, is kept: x, y, p and one array of scratch, four Reals a knot.
  Real width = x[1] - x[0];
  Real slope = (y[1] - y[0]) / width;
  Real width_next = x[2] - x[1];
  Real slope_next = (y[2] - y[1]) / width_next;
  Real width_sum = width + width_next;
  Real pivot = width_sum + width_sum;
  Real z = (Real(6) * (slope_next - slope)) / pivot;
  solution[0] = z;
  for (std::size_t i = 0; i + 1 < m; ++i) {
    const Real off = width_next;  // A(i, i+1) = A(i+1, i) = w(i+1)
    const Real f = off / pivot;
    width = width_next;
    slope = slope_next;
    width_next = x[i + 3] - x[i + 2];
    slope_next = (y[i + 3] - y[i + 2]) / width_next;
    width_sum = width + width_next;
    pivot = (width_sum + width_sum) - f * off;
    z = (Real(6) * (slope_next - slope) - z * off) / pivot;
    factor[i] = f;
    solution[i + 1] = z;
  }
  back_substitute(m, factor, solution, z);
}

namespace {

// Both ends' slopes given: the natural system grows by an equation at each end knot,
//   2 w(0) p(0) + w(0) p(1) = 6 (s(0) - A)   and   w(n-1) p(n-1) + 2 w(n-1) p(n) = 6 (B - s(n-1)),
// and stays symmetric, so one array again serves as both off-diagonals.
template <typename Real>
void clamped_spline(std::size_t n, const Real* x, const Real* y, Real* p, Real start_slope, Real end_slope) {
  scratch<Real> arrays(3 * (n + 1), "the spline's scratch");
  Real* const diag = arrays.take(n + 1);
  Real* const off = arrays.take(n + 1);
  Real* const rhs = arrays.take(n + 1);
  for (std::size_t i = 0; i < n; ++i) off[i] = interval_width(x, i);
  diag[0] = off[0] + off[0];
  rhs[0] = Real(6) * (interval_slope(x, y, 0) - start_slope);
  for (std::size_t i = 1; i < n; ++i) {
    const Real width_sum = off[i - 1] + off[i];
    diag[i] = width_sum + width_sum;
    rhs[i] = Real(6) * (interval_slope(x, y, i) - interval_slope(x, y, i - 1));
  }
  diag[n] = off[n - 1] + off[n - 1];
  rhs[n] = Real(6) * (end_slope - interval_slope(x, y, n - 1));
  tridiagonal_linear_eq(static_cast<std::int32_t>(n + 1), diag, off, off, rhs, p, diag);
}

// The not-a-knot spline keeps its two end conditions as rows of the system, the third
// derivative continuous at knots 1 and n-1,
//   w(1) p(0) - (w(0) + w(1)) p(1) + w(0) p(2) = 0   and its mirror at knot n-1,
// beside the rows of the interior knots, n + 1 rows for p(0) .. p(n). Eliminating
// p(0) and p(n) instead, as a tridiagonal system would need, divides by w(1) (and
// w(n-2)) and leaves end rows whose entries cancel to a few digits once an end width
// is far from its neighbour's: the condensed system is then nearly singular although
// the curve is not. Kept as rows, the end conditions reach two columns past the
// diagonal (row 0) and two before it (row n); Gaussian elimination with partial
// pivoting, which picks in each column the largest of the (at most three) entries at
// or below the diagonal, is backward stable on such a banded matrix, its fill staying
// within four columns right of the diagonal. The interior rows are diagonally
// dominant, so the pivot search only exchanges rows near the ends.
template <typename Real>
void not_a_knot_spline(std::size_t n, const Real* x, const Real* y, Real* p) {
  constexpr std::size_t below = 2;             // entries left of the diagonal a row may hold
  constexpr std::size_t span = 2 + below + 3;  // columns i - 2 .. i + 4 of row i
  scratch<Real> arrays(span * (n + 1), "the spline's scratch");
  Real* const band = arrays.take(span * (n + 1));
  const auto at = [band](std::size_t row, std::size_t column) -> Real& {
    return band[row * span + (column + below - row)];
  };
  for (std::size_t i = 0; i < span * (n + 1); ++i) band[i] = Real(0);
  Real* const rhs = p;  // solved in place
  at(0, 0) = interval_width(x, 1);
  at(0, 1) = -(interval_width(x, 0) + interval_width(x, 1));
  at(0, 2) = interval_width(x, 0);
  rhs[0] = Real(0);
  for (std::size_t i = 1; i < n; ++i) {
    const Real width_sum = interval_width(x, i - 1) + interval_width(x, i);
    at(i, i - 1) = interval_width(x, i - 1);
    at(i, i) = width_sum + width_sum;
    at(i, i + 1) = interval_width(x, i);
    rhs[i] = Real(6) * (interval_slope(x, y, i) - interval_slope(x, y, i - 1));
  }
  at(n, n - 2) = interval_width(x, n - 1);
  at(n, n - 1) = -(interval_width(x, n - 2) + interval_width(x, n - 1));
  at(n, n) = interval_width(x, n - 2);
  rhs[n] = Real(0);

  for (std::size_t i = 0; i <= n; ++i) {
    const std::size_t last_row = std::min(i + below, n);
    const std::size_t last_column = std::min(i + below + 2, n);
    std::size_t pivot = i;
    for (std::size_t r = i + 1; r <= last_row; ++r) {
      if (std::fabs(at(r, i)) > std::fabs(at(pivot, i))) pivot = r;
    }
    if (pivot != i) {
      for (std::size_t j = i; j <= last_column; ++j) std::swap(at(i, j), at(pivot, j));
      std::swap(rhs[i], rhs[pivot]);
    }
    for (std::size_t r = i + 1; r <= last_row; ++r) {
      const Real factor = at(r, i) / at(i, i);
      for (std::size_t j = i + 1; j <= last_column; ++j) at(r, j) = at(r, j) - factor * at(i, j);
      rhs[r] = rhs[r] - factor * rhs[i];
    }
  }
  for (std::size_t i = n + 1; i-- > 0;) {
    const std::size_t last_column = std::min(i + below + 2, n);
    Real sum = rhs[i];
    for (std::size_t j = i + 1; j <= last_column; ++j) sum = sum - at(i, j) * p[j];
    p[i] = sum / at(i, i);
  }
}

// Knot n is knot 0 again, so the n unknowns p(0) .. p(n-1) meet in a cyclic system:
// row i is w(i-1) p(i-1) + 2 (w(i-1) + w(i)) p(i) + w(i) p(i+1) = 6 (s(i) - s(i-1)), the
// indices taken round the cycle. The first n - 1 rows are solved twice with the
// tridiagonal solver, for the right-hand side (u) and for the column c of p(n-1) in
// them (v): c(0) = w(n-1) and c(n-2) gains w(n-2). Then, the system being symmetric,
//   p(n-1) = (r(n-1) - (c(0) u(0) + c(n-2) u(n-2))) / (d(n-1) - (c(0) v(0) + c(n-2) v(n-2)))
// (one product each when n = 2, where c(0) = c(n-2)) and p(i) = u(i) - v(i) p(n-1).
template <typename Real>
void periodic_spline(std::size_t n, const Real* x, const Real* y, Real* p) {
  const std::size_t m = n - 1;
  scratch<Real> arrays(5 * m + 2, "the spline's scratch");
  Real* const diag = arrays.take(m + 1);
  Real* const off = arrays.take(m);
  Real* const rhs = arrays.take(m + 1);
  Real* const column = arrays.take(m);
  Real* const v = arrays.take(m);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t before = i == 0 ? n - 1 : i - 1;
    const Real width_sum = interval_width(x, before) + interval_width(x, i);
    diag[i] = width_sum + width_sum;
    rhs[i] = Real(6) * (interval_slope(x, y, i) - interval_slope(x, y, before));
  }
  for (std::size_t i = 0; i + 1 < m; ++i) off[i] = interval_width(x, i);
  for (std::size_t i = 0; i < m; ++i) column[i] = Real(0);
  column[0] = interval_width(x, n - 1);
  column[m - 1] = column[m - 1] + interval_width(x, m - 1);
  tridiagonal_linear_eq(static_cast<std::int32_t>(m), diag, off, off, rhs, p);
  tridiagonal_linear_eq(static_cast<std::int32_t>(m), diag, off, off, column, v);
  Real along_u = column[0] * p[0];
  Real along_v = column[0] * v[0];
  if (m > 1) {
    along_u = along_u + column[m - 1] * p[m - 1];
    along_v = along_v + column[m - 1] * v[m - 1];
  }
  const Real last = (rhs[m] - along_u) / (diag[m] - along_v);
  for (std::size_t i = 0; i < m; ++i) p[i] = p[i] - v[i] * last;
  p[m] = last;
  p[n] = p[0];
}

}  // namespace

template <typename Real>
void cubic_spline(std::int32_t n, const Real* x, const Real* y, Real* p, const basic_end_condition<Real>& ends) {
  if (n < 1 || ends.kind == end_kind::natural) return cubic_spline(n, x, y, p);
  const auto intervals = static_cast<std::size_t>(n);
  switch (ends.kind) {
    case end_kind::natural:
      break;
    case end_kind::clamped:
      return clamped_spline(intervals, x, y, p, ends.start_slope, ends.end_slope);
    case end_kind::not_a_knot:
      if (n >= 3) return not_a_knot_spline(intervals, x, y, p);
      // One polynomial through all the knots: the parabola's second derivative, or a line's.
      p[0] = n == 2 ? (Real(2) * (interval_slope(x, y, 1) - interval_slope(x, y, 0))) /
                          (interval_width(x, 0) + interval_width(x, 1))
                    : Real(0);
      for (std::size_t k = 1; k <= intervals; ++k) p[k] = p[0];
      return;
    case end_kind::periodic:
      if (n >= 2) return periodic_spline(intervals, x, y, p);
      p[0] = p[1] = Real(0);
      return;
  }
}

namespace {

// The coefficients of spline_value's formula c1 d1^3 + c2 d2^3 + c3 d1 + c4 d2 on interval k.
template <typename Real>
struct value_formula {
  Real w, c1, c2, c3, c4;
};

template <typename Real>
value_formula<Real> value_formula_of(std::int32_t k, const Real* x, const Real* y, const Real* p) {
  const Real w = x[k + 1] - x[k];
  return {w, p[k + 1] / (Real(6) * w), -(p[k] / (Real(6) * w)), y[k + 1] / w - (p[k + 1] * w) / Real(6),
          (p[k] * w) / Real(6) - y[k] / w};
}

}  // namespace

template <typename Real>
Real spline_value(std::int32_t k, Real abscissa, const Real* x, const Real* y, const Real* p) {
  const value_formula<Real> c = value_formula_of(k, x, y, p);
  const Real d1 = abscissa - x[k];
  const Real d2 = abscissa - x[k + 1];
  return ((((c.c1 * d1) * d1) * d1 + ((c.c2 * d2) * d2) * d2) + c.c3 * d1) + c.c4 * d2;
}

template <typename Real>
bool spline_value_may_overflow(std::int32_t k, const Real* x, const Real* y, const Real* p) {
  // The terms, with |d1| and |d2| at most w between the knots (rounding is monotone), are
  // at most these bounds, formed by the same operations on the magnitudes; finite bounds
  // keep every term and the sums of the two cubes and of the two lines finite. Only the
  // last sum is left unchecked, which can overflow for ordinates near the largest Real.
  const value_formula<Real> c = value_formula_of(k, x, y, p);
  const Real w = c.w;
  const Real cubes = ((std::fabs(c.c1) * w) * w) * w + ((std::fabs(c.c2) * w) * w) * w;
  const Real lines = std::fabs(c.c3) * w + std::fabs(c.c4) * w;
  return !std::isfinite(cubes) || !std::isfinite(lines);
}

template void cubic_spline(std::int32_t, const float*, const float*, float*);
template void cubic_spline(std::int32_t, const float*, const float*, float*, const basic_end_condition<float>&);
template float spline_value(std::int32_t, float, const float*, const float*, const float*);
template bool spline_value_may_overflow(std::int32_t, const float*, const float*, const float*);
template void tridiagonal_linear_eq(std::int32_t, const float*, const float*, const float*, const float*, float*);
template void tridiagonal_linear_eq(std::int32_t, const float*, const float*, const float*, const float*, float*,
                                    float*);
template void cubic_spline(std::int32_t, const double*, const double*, double*);
template void cubic_spline(std::int32_t, const double*, const double*, double*, const basic_end_condition<double>&);
template double spline_value(std::int32_t, double, const double*, const double*, const double*);
template bool spline_value_may_overflow(std::int32_t, const double*, const double*, const double*);
template void tridiagonal_linear_eq(std::int32_t, const double*, const double*, const double*, const double*, double*);
template void tridiagonal_linear_eq(std::int32_t, const double*, const double*, const double*, const double*, double*,
                                    double*);

}  // namespace knotcurve
