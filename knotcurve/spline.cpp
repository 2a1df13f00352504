#include "knotcurve/spline.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

#include "textrec/fatal.h"

namespace knotcurve {
namespace {

// Scratch arrays of one call, taken as a single block; memory that cannot be had is
// a fatal failure naming the arrays.
class scratch {
 public:
  scratch(std::size_t floats, const char* what) : memory_(static_cast<float*>(std::calloc(floats, sizeof(float)))) {
    if (floats > 0 && !memory_) {
      textrec::fatal_failure("not enough memory for " + std::to_string(floats) + " Reals of " + what);
    }
  }
  // The next `count` floats of the block.
  float* take(std::size_t count) {
    float* const part = memory_.get() + used_;
    used_ += count;
    return part;
  }

 private:
  struct release {
    void operator()(float* memory) const { std::free(memory); }
  };
  std::unique_ptr<float, release> memory_;
  std::size_t used_ = 0;
};

}  // namespace

void tridiagonal_linear_eq(std::int32_t m, const float* diagonal, const float* superdiagonal,
                           const float* subdiagonal, const float* rhs, float* solution) {
  if (m < 1) return;
  const auto size = static_cast<std::size_t>(m);
  scratch arrays(3 * size - 1, "the tridiagonal solver's scratch");
  float* const pivot = arrays.take(size);
  float* const factor = arrays.take(size - 1);
  float* const z = arrays.take(size);

  // Elimination (Thomas algorithm) factors A = L U, with d = diagonal,
  // s = superdiagonal, b = subdiagonal, P = pivot and f = factor:
  //
  //   | d1 s1          |   | P1             |   | 1  f1          |
  //   | b1 d2 s2       |   | b1 P2          |   |    1  f2       |
  //   |    b2 d3 ..    | = |    b2 P3       | x |       1  ..    |
  //   |       .. .. s  |   |       .. ..    |   |          .. f  |
  //   |          b  dm |   |          b  Pm |   |             1  |
  //
  // so f(i) = s(i) / P(i) and P(i+1) = d(i+1) - f(i) b(i).
  pivot[0] = diagonal[0];
  for (std::size_t i = 0; i + 1 < size; ++i) {
    factor[i] = superdiagonal[i] / pivot[i];
    pivot[i + 1] = diagonal[i + 1] - factor[i] * subdiagonal[i];
  }

  // Forward substitution: L z = rhs.
  z[0] = rhs[0] / pivot[0];
  for (std::size_t i = 1; i < size; ++i) z[i] = (rhs[i] - z[i - 1] * subdiagonal[i - 1]) / pivot[i];

  // Back substitution: U solution = z.
  solution[size - 1] = z[size - 1];
  for (std::size_t i = size - 1; i-- > 0;) solution[i] = z[i] - factor[i] * solution[i + 1];
}

void cubic_spline(std::int32_t n, const float* x, const float* y, float* p) {
  if (n < 0) return;
  const auto intervals = static_cast<std::size_t>(n);
  const std::size_t equations = intervals > 0 ? intervals - 1 : 0;
  scratch arrays(2 * intervals + 3 * equations, "the spline's scratch");
  float* const w = arrays.take(intervals);
  float* const dy = arrays.take(intervals);  // the solve writes sol over dy[0 .. n-2]
  float* const diag = arrays.take(equations);
  float* const off = arrays.take(equations);
  float* const rhs = arrays.take(equations);

  // Interval widths and rises.
  for (std::size_t i = 0; i < intervals; ++i) {
    w[i] = x[i + 1] - x[i];
    dy[i] = y[i + 1] - y[i];
  }

  // One equation per interior knot:
  //   w(i) p(i) + 2 (w(i) + w(i+1)) p(i+1) + w(i+1) p(i+2) = 6 (dy(i+1)/w(i+1) - dy(i)/w(i))
  for (std::size_t i = 0; i < equations; ++i) {
    const float width_sum = w[i] + w[i + 1];
    diag[i] = width_sum + width_sum;
    rhs[i] = 6.0f * (dy[i + 1] / w[i + 1] - dy[i] / w[i]);
    off[i] = w[i + 1];
  }

  // The matrix is symmetric: one array serves as both off-diagonals.
  if (n >= 2) tridiagonal_linear_eq(n - 1, diag, off, off, rhs, dy);

  // Natural end conditions.
  p[0] = 0.0f;
  p[intervals] = 0.0f;
  for (std::size_t k = 1; k < intervals; ++k) p[k] = dy[k - 1];
}

}  // namespace knotcurve
