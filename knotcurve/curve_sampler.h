// SPDX-License-Identifier: MIT
// The curve tool: knots from "cd.data" (or another file), a curve through them, written
// at a grid of samples or at given abscissae to "pq.data" (or another file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "curve_engine/curve.h"
#include "curve_engine/real_text.h"
#include "curve_engine/spline.h"
#include "textrec/text_file.h"

namespace knotcurve {

inline constexpr std::int32_t default_sample_count = 9999;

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
};

// The name of standard input or output among the file names of run_options.
inline constexpr std::string_view standard_stream = "-";

// Too few knots: what the file held against what this run needs, and how to match them
// (": read 2 knots, this run needs 5 (4 intervals); run with ...").
std::string knot_shortage(std::size_t knots_read, std::optional<std::int32_t> n);

// The sample step of the grid of `samples` samples across the knot range.
float sample_step(float first_knot, float last_knot, std::int32_t samples);

// The abscissa of each sample in turn, on either grid.
class sample_grid {
 public:
  sample_grid(float first_knot, float last_knot, const run_options& options)
      : origin_(first_knot),
        step_(sample_step(first_knot, last_knot, options.samples)),
        running_(first_knot),
        exact_(options.grid == grid_kind::exact) {}
  float next() {
    ++s_;
    if (exact_) return origin_ + static_cast<float>(s_) * step_;
    return running_ = running_ + step_;  // a running sum: each addition's rounding carries on
  }

 private:
  float origin_;
  float step_;
  float running_;
  bool exact_;
  std::int64_t s_ = 0;
};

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
