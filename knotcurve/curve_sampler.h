// SPDX-License-Identifier: MIT
// The curve tool: knots from "cd.data" (or another file), a curve through them, written
// at a grid of samples or at given abscissae to "pq.data" (or another file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "textrec/curve.h"
#include "textrec/text_file.h"

namespace knotcurve {

using method_kind = textrec::curve_method;
using end_kind = textrec::curve_end;
using end_condition = textrec::end_condition;
using outside_rule = textrec::outside_rule;

inline constexpr std::int32_t default_sample_count = 9999;

// The element type of a run: every value read, every step of the curve and every field
// written.
enum class precision_kind {
  single,            // Reals, in 16-character fields
  double_precision,  // doubles, in 25-character fields
};

// Where the samples lie: the step is (x[n] - x[0]) / (samples + 1), and sample s
// (1 .. samples) is at
enum class grid_kind {
  running,  // X(s) = X(s-1) + step from X(0) = x[0]: each addition's rounding carries on
  exact,    // X(s) = x[0] + s * step, computed afresh for each sample
};

// One run. The names "-" mean standard input and standard output.
struct run_options {
  std::optional<std::int32_t> knot_intervals;  // the knots read are this + 1; none: every knot in the file
  std::string input = "cd.data";
  std::string output = "pq.data";
  std::int32_t samples = default_sample_count;
  grid_kind grid = grid_kind::running;
  std::string at;  // the file of abscissae, one Real a record; empty: the grid
  outside_rule outside = outside_rule::extend;
  method_kind method = method_kind::spline;
  end_condition ends;
  // The same end condition with its slopes read as doubles, for a run in double precision.
  textrec::basic_end_condition<double> double_ends;
  precision_kind precision = precision_kind::single;
  bool derivatives = false;
  bool integral = false;
  std::string used_knots;  // where the knots used are written as (abscissa, ordinate); empty: nowhere
  // The knots as a table, one a line: the abscissa's and the ordinate's columns (from 1),
  // header lines, comment characters, and whether the rows are sorted by abscissa. Any of
  // them makes the run read a table; without them the knots are records.
  std::optional<std::pair<std::size_t, std::size_t>> columns;
  std::size_t skip_lines = 0;
  std::string comments;
  bool sort = false;
  // The threads that read the knots and abscissae and evaluate and format the curve;
  // 1 starts none. The bytes written are the same for every count.
  unsigned threads = 1;
  [[nodiscard]] bool reads_a_table() const { return columns || skip_lines > 0 || !comments.empty() || sort; }
  // The end condition in the run's element type.
  template <typename Real>
  [[nodiscard]] textrec::basic_end_condition<Real> ends_in() const {
    if constexpr (std::is_same_v<Real, double>) {
      return double_ends;
    } else {
      return ends;
    }
  }
};

// The name of standard input or output among the file names of run_options.
inline constexpr std::string_view standard_stream = "-";

// Too few knots: what the file held against what this run needs, and how to match them
// (": read 2 knots, this run needs 5 (4 intervals); run with ...").
std::string knot_shortage(std::size_t knots_read, std::optional<std::int32_t> n);

// The sample step of the grid of `samples` samples across the knot range.
template <typename Real>
Real sample_step(Real first_knot, Real last_knot, std::int32_t samples) {
  return (last_knot - first_knot) / static_cast<Real>(static_cast<std::int64_t>(samples) + 1);
}

// The abscissa of each sample in turn, on either grid.
template <typename Real>
class sample_grid {
 public:
  sample_grid(Real first_knot, Real last_knot, const run_options& options)
      : origin_(first_knot),
        step_(sample_step(first_knot, last_knot, options.samples)),
        running_(first_knot),
        exact_(options.grid == grid_kind::exact) {}
  Real next() {
    ++s_;
    if (exact_) return origin_ + static_cast<Real>(s_) * step_;
    return running_ = running_ + step_;  // a running sum: each addition's rounding carries on
  }

 private:
  Real origin_;
  Real step_;
  Real running_;
  bool exact_;
  std::int64_t s_ = 0;
};

// What a refusal of two knots of one abscissa adds in single precision, where distinct
// inputs closer than a Real's 24 bits round to one value: the way to keep them apart.
// Nothing in double precision.
template <typename Real>
std::string merged_by_rounding() {
  if constexpr (std::is_same_v<Real, float>) {
    return "; if their inputs differ, rounding to single precision merged them, and --precision=double keeps them "
           "apart";
  } else {
    return {};
  }
}

// What makes the options of a run contradict each other, or empty when nothing does;
// the run and --check refuse such options alike, before any file is opened.
std::string options_conflict(const run_options& options);

// The whole run in the current directory; every failure is fatal, before anything is
// written when it lies in the knots, the fit or the abscissae. Returns the knots' file,
// still open where the run stopped reading it.
textrec::text_file run_knotcurve(const run_options& options);
// The run with every option at its default, reading n + 1 knots.
void run_knotcurve(std::int32_t n);

}  // namespace knotcurve
