#include "knotcurve/curve_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "knotcurve/real_block.h"
#include "knotcurve/spline.h"
#include "textrec/textrec.h"

namespace knotcurve {
namespace {

// The search and the spline need finite, strictly increasing abscissae, a finite range
// and finite ordinates.
void check_knots(const textrec::text_file& source, std::span<const float> x, std::span<const float> y) {
  const auto reject = [&](std::size_t index, const char* what) {
    textrec::fatal_failure(source, "knot " + std::to_string(index + 1) + " of '" + std::string(source.name()) +
                                       "' " + what);
  };
  // Strictly increasing from a finite first abscissa to a finite last one is finite
  // throughout: one comparison a knot, counted without a branch (so that the compiler
  // makes it a vector loop), and a second pass only to name the first knot at fault.
  std::size_t in_order = 0;
  for (std::size_t i = 1; i < x.size(); ++i) in_order += x[i] > x[i - 1] ? 1 : 0;
  if (in_order != x.size() - 1 || !std::isfinite(x.front()) || !std::isfinite(x.back())) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!std::isfinite(x[i])) reject(i, "has an abscissa that is not finite");
      if (i > 0 && !(x[i] > x[i - 1])) reject(i, "does not lie to the right of the knot before it");
    }
  }
  if (!std::isfinite(x.back() - x.front())) reject(x.size() - 1, "ends a knot range too wide for a Real");
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (!std::isfinite(y[i])) reject(i, "has an ordinate that is not finite");
  }
}

// Finite knots can still overflow single precision in the fit (a width near zero under a
// rise, ordinates near the largest Real); that curve would be NaN throughout, so it is
// refused before anything is written, naming the first knot whose `what` is not finite
// and its neighbours, whose widths and rises made it.
void check_fit(const textrec::text_file& source, std::span<const float> at_knots, const char* what) {
  const auto bad = std::find_if(at_knots.begin(), at_knots.end(), [](float v) { return !std::isfinite(v); });
  if (bad == at_knots.end()) return;
  const std::size_t k = static_cast<std::size_t>(bad - at_knots.begin());
  const std::size_t first = k > 0 ? k - 1 : 0;
  const std::size_t last = std::min(k + 1, at_knots.size() - 1);
  textrec::fatal_failure(source, "knots " + std::to_string(first + 1) + " to " + std::to_string(last + 1) + " of '" +
                                     std::string(source.name()) + "' overflow single precision: the curve's " + what +
                                     " at knot " + std::to_string(k + 1) + " is not finite");
}

std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Too few knots: what the file held against what this run needs, and how to match them.
std::string knot_shortage(std::size_t read, std::int32_t n) {
  std::string text = ": read " + counted(read, "knot", "knots") + ", this run needs " +
                     std::to_string(static_cast<std::int64_t>(n) + 1) + " (" +
                     counted(static_cast<std::size_t>(n), "interval", "intervals") + ")";
  if (read < 2) return text + "; a curve needs at least 2 knots";
  const std::string fitting = std::to_string(read - 1);
  return text + "; run with --knot-intervals=" + fitting + " or build with -DKNOT_INTERVALS=" + fitting;
}

// Abscissae, ordinates and second derivatives of the knots, in one block.
class knot_arrays {
 public:
  knot_arrays(std::size_t knot_count, std::int32_t n)
      : count_(knot_count), memory_(3 * knot_count, "not enough memory for " + std::to_string(n) + " knot intervals") {}
  float* x() const { return memory_.get(); }
  float* y() const { return memory_.get() + count_; }
  float* p() const { return memory_.get() + 2 * count_; }

 private:
  std::size_t count_;
  real_block memory_;
};

}  // namespace

void run_knotcurve(std::int32_t n) {
  textrec::text_file knots = textrec::open_existing_read_only("cd.data");
  textrec::connect_standard_output("pq.data");

  const std::size_t knot_count = static_cast<std::size_t>(n) + 1;
  const knot_arrays knot_memory(knot_count, n);
  float* const x = knot_memory.x();
  float* const y = knot_memory.y();
  float* const p = knot_memory.p();
  std::string message;
  for (std::size_t i = 0; i < knot_count; ++i) {
    // A value the read leaves unassigned (a null value or a slash) is zero. Set here,
    // in the lines the read fills anyway, rather than by clearing the whole block.
    x[i] = 0.0f;
    y[i] = 0.0f;
    const textrec::record_item knot[] = {x[i], textrec::ignored_real, y[i]};
    const textrec::read_status status = textrec::read_record_with_message(knots, knot, message);
    if (status == textrec::status_end_of_file) textrec::fatal_failure(knots, message + knot_shortage(i, n));
    if (status != textrec::status_ok) textrec::fatal_failure(knots, message);
  }
  check_knots(knots, std::span<const float>(x, knot_count), std::span<const float>(y, knot_count));

  cubic_spline(n, x, y, p);
  check_fit(knots, std::span<const float>(p, knot_count), "second derivative");

  const float step = (x[knot_count - 1] - x[0]) / step_divisor;
  interval_cursor cursor(n, x);
  float abscissa = x[0];
  for (std::int32_t s = 1; s <= sample_count; ++s) {
    abscissa = abscissa + step;  // a running sum: each addition's rounding carries on
    const std::int32_t k = cursor.interval_of(abscissa);
    textrec::write_record(textrec::standard_output(), {abscissa, spline_value(k, abscissa, x, y, p)});
  }
}

}  // namespace knotcurve
