// SPDX-License-Identifier: MIT
#include "knotcurve/curve_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cli/problem_report.h"
#include "knotcurve/run_decision.h"
#include "textrec/curve.h"
#include "textrec/real_field.h"
#include "textrec/table_reader.h"
#include "textrec/textrec.h"

namespace knotcurve {
std::string knot_shortage(std::size_t knots_read, std::optional<std::int32_t> n) {
  const auto read = static_cast<std::int64_t>(knots_read);
  const std::string found = ": read " + cli::counted(read, "knot", "knots");
  if (!n) return found + "; a curve needs at least 2 knots";
  const std::string text = found + ", this run needs " + std::to_string(static_cast<std::int64_t>(*n) + 1) + " (" +
                           cli::counted(*n, "interval", "intervals") + ")";
  if (read < 2) return text + "; a curve needs at least 2 knots";
  const std::string fitting = std::to_string(read - 1);
  return text + "; run with --knot-intervals=" + fitting +
         " (or --knot-intervals=all) or build with -DKNOT_INTERVALS=" + fitting;
}

template <typename Real>
table_knots<Real> read_table_knots(const run_options& options) {
  const std::string name = options.input == standard_stream ? "/dev/stdin" : options.input;
  const std::optional<std::int32_t> n = options.knot_intervals;
  textrec::table_options reading;
  const auto [x_column, y_column] = options.columns.value_or(std::pair<std::size_t, std::size_t>{1, 3});
  reading.columns = {x_column, y_column};
  reading.skip_lines = options.skip_lines;
  reading.comments = options.comments;
  reading.row_limit = n ? static_cast<std::size_t>(*n) + 1 : 0;
  textrec::basic_table<Real> rows;
  const textrec::table_read got = textrec::read_table_file(name, reading, rows);
  table_knots<Real> knots;
  if (got.failed()) {
    knots.failure = got.message;
    knots.could_not_read = got.stop == textrec::table_stop::cannot_read;
    return knots;
  }
  const std::size_t count = rows.rows();
  if (n ? count < reading.row_limit : count < 2) {
    knots.failure = name + knot_shortage(count, n);
    return knots;
  }
  const auto at_line = [&](std::int64_t line) { return name + ":" + std::to_string(line) + ": "; };
  // Sorting needs comparable abscissae: one that is not finite is refused first.
  std::vector<std::size_t> order(count);
  for (std::size_t k = 0; k < count; ++k) {
    order[k] = k;
    if (!std::isfinite(rows.values[2 * k])) {
      textrec::basic_curve_error<Real> error;
      error.code = textrec::curve_errc::abscissa_not_finite;
      error.index = k;
      knots.failure = at_line(rows.lines[k]) + error.message();
      return knots;
    }
  }
  if (options.sort) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows.values[2 * a] < rows.values[2 * b]; });
  }
  for (const std::size_t k : order) {
    const Real x = rows.values[2 * k];
    if (options.sort && !knots.x.empty() && x == knots.x.back()) {
      knots.failure = at_line(rows.lines[k]) + "the knots at lines " + std::to_string(knots.lines.back()) + " and " +
                      std::to_string(rows.lines[k]) + " have the same abscissa, " + textrec::real_text(x) +
                      merged_by_rounding<Real>();
      return knots;
    }
    knots.x.push_back(x);
    knots.y.push_back(rows.values[2 * k + 1]);
    knots.lines.push_back(rows.lines[k]);
  }
  return knots;
}

template table_knots<float> read_table_knots(const run_options& options);
template table_knots<double> read_table_knots(const run_options& options);

std::string options_conflict(const run_options& options) {
  // An end condition is the spline's; the Hermite methods have their own end slopes, and
  // a clamped or periodic end asked of them is not quietly dropped.
  if (options.method != method_kind::spline && options.ends.kind != end_kind::natural) {
    return "--boundary applies to --method=spline only; the other methods set their own end slopes";
  }
  if (options.input == standard_stream && options.at == standard_stream) {
    return "the knots (--input=-) and the abscissae (--at=-) cannot both come from standard input";
  }
  // The same for a grid asked of a run that evaluates at given abscissae instead.
  if (!options.at.empty() && (options.samples != default_sample_count || options.grid != grid_kind::running)) {
    return "--samples and --grid place the samples, and --at evaluates at its abscissae instead";
  }
  return {};
}

namespace {

// The run's verdict: the first refusal is a fatal failure, before anything is written.
class run_policy final : public run_verdict {
 public:
  void refuse(const textrec::text_file* file, std::string_view /*shown*/, std::int64_t /*line*/,
              const std::string& text) override {
    if (file != nullptr) textrec::fatal_failure(*file, text);
    textrec::fatal_failure(text);
  }
  void note(std::string_view /*shown*/, std::int64_t /*line*/, const std::string& /*text*/) override {}
  [[nodiscard]] bool writes() const override { return true; }
  [[nodiscard]] bool refused() const override { return false; }
};

}  // namespace

textrec::text_file run_knotcurve(const run_options& options) {
  // The curve library reports a shortage of memory; for the tool it is fatal.
  try {
    run_policy policy;
    return decide_and_run(options, policy);
  } catch (const textrec::memory_shortage& shortage) {
    textrec::fatal_failure(shortage.what(), shortage.where());
  }
}

void run_knotcurve(std::int32_t n) {
  run_options options;
  options.knot_intervals = n;
  (void)run_knotcurve(options);
}

}  // namespace knotcurve
