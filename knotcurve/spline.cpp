#include "knotcurve/spline.h"

#include <cstddef>
#include <source_location>
#include <string>

#include "knotcurve/real_block.h"

namespace knotcurve {
namespace {

// Scratch arrays of one call, taken as a single block; memory that cannot be had is
// a fatal failure naming the arrays.
class scratch {
 public:
  scratch(std::size_t floats, const char* what,
          std::source_location where = std::source_location::current())
      : memory_(floats, "not enough memory for " + std::to_string(floats) + " Reals of " + what, where) {}
  // The next `count` floats of the block.
  float* take(std::size_t count) {
    float* const part = memory_.get() + used_;
    used_ += count;
    return part;
  }

 private:
  real_block memory_;
  std::size_t used_ = 0;
};

}  // namespace

void tridiagonal_linear_eq(std::int32_t m, const float* diagonal, const float* superdiagonal,
                           const float* subdiagonal, const float* rhs, float* solution) {
  if (m < 1) return;
  const auto size = static_cast<std::size_t>(m);
  scratch arrays(size - 1, "the tridiagonal solver's scratch");
  tridiagonal_linear_eq(m, diagonal, superdiagonal, subdiagonal, rhs, solution, arrays.take(size - 1));
}

void tridiagonal_linear_eq(std::int32_t m, const float* diagonal, const float* superdiagonal,
                           const float* subdiagonal, const float* rhs, float* solution, float* factor) {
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
  float pivot = diagonal[0];
  float z = rhs[0] / pivot;
  solution[0] = z;
  for (std::size_t i = 0; i + 1 < size; ++i) {
    const float f = superdiagonal[i] / pivot;
    const float b = subdiagonal[i];
    pivot = diagonal[i + 1] - f * b;
    z = (rhs[i + 1] - z * b) / pivot;
    factor[i] = f;
    solution[i + 1] = z;
  }
  float next = z;
  for (std::size_t i = size - 1; i-- > 0;) {
    next = solution[i] - factor[i] * next;
    solution[i] = next;
  }
}

void cubic_spline(std::int32_t n, const float* x, const float* y, float* p) {
  if (n < 0) return;
  const auto intervals = static_cast<std::size_t>(n);
  const std::size_t equations = intervals > 0 ? intervals - 1 : 0;
  scratch arrays(2 * equations, "the spline's scratch");
  float* const diag = arrays.take(equations);
  float* const off = arrays.take(equations);
  float* const rhs = p + 1;  // solved in place: p(1) .. p(n-1) are the unknowns

  // One equation per interior knot, from the interval widths w and rises dy:
  //   w(i) p(i) + 2 (w(i) + w(i+1)) p(i+1) + w(i+1) p(i+2) = 6 (dy(i+1)/w(i+1) - dy(i)/w(i))
  // Each slope dy/w is divided anew for both equations that use it: carried over from
  // one equation to the next, it would chain the steps and keep the compiler from
  // making this a vector loop.
  for (std::size_t i = 0; i < equations; ++i) {
    const float w = x[i + 1] - x[i];
    const float w_next = x[i + 2] - x[i + 1];
    const float dy = y[i + 1] - y[i];
    const float dy_next = y[i + 2] - y[i + 1];
    const float width_sum = w + w_next;
    diag[i] = width_sum + width_sum;
    rhs[i] = 6.0f * (dy_next / w_next - dy / w);
    off[i] = w_next;
  }

  // The matrix is symmetric: one array serves as both off-diagonals. The elimination
  // factors go over diag, each after its diagonal element is used.
  if (n >= 2) tridiagonal_linear_eq(n - 1, diag, off, off, rhs, rhs, diag);

  // Natural end conditions.
  p[0] = 0.0f;
  p[intervals] = 0.0f;
}

float spline_value(std::int32_t k, float abscissa, const float* x, const float* y, const float* p) {
  const float w = x[k + 1] - x[k];
  const float c1 = p[k + 1] / (6.0f * w);
  const float c2 = -(p[k] / (6.0f * w));
  const float c3 = y[k + 1] / w - (p[k + 1] * w) / 6.0f;
  const float c4 = (p[k] * w) / 6.0f - y[k] / w;
  const float d1 = abscissa - x[k];
  const float d2 = abscissa - x[k + 1];
  return ((((c1 * d1) * d1) * d1 + ((c2 * d2) * d2) * d2) + c3 * d1) + c4 * d2;
}

}  // namespace knotcurve
