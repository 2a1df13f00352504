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
#include "textrec/textrec.h"

namespace knotcurve {
// Takes a run from its options to a knot table and on to the run itself. read_table_knots reads
// two columns, checks the count and the abscissae, sorts on request, and hands any problem back as
// text in its result, so its caller must look at the failure before using the knots. run_knotcurve
// passes the options to decide_and_run with a policy under which a refusal ends in fatal_failure.
// options_conflict and sample_step are standalone helpers that read nothing but their arguments.
std::string knot_shortage(std::size_t knots_read, std::optional<std::int32_t> n) {
  const auto read = static_cast<std::int64_t>(knots_read);
  const std::string found = ": read " + cli::counted(read, "knot", "knots");
  if (!n) return found + "; a curve needs at least 2 knots";
  // Widened before adding 1, so the largest 32-bit interval count does not overflow.
  const std::string text = found + ", this run needs " + std::to_string(static_cast<std::int64_t>(*n) + 1) + " (" +
                           cli::counted(*n, "interval", "intervals") + ")";
  if (read < 2) return text + "; a curve needs at least 2 knots";
  // The suggestion fits the knots found: with 5 read and n = 9, the text says 10 are needed and
  // offers --knot-intervals=4.
  const std::string fitting = std::to_string(read - 1);
  return text + "; run with --knot-intervals=" + fitting +
         " (or --knot-intervals=all) or build with -DKNOT_INTERVALS=" + fitting;
}

// Returns the first conflict found, or an empty string when the options agree.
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
  // Relies on fatal_failure not returning: otherwise a refusal with a file would be reported
  // twice, and refused() could not stay false.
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

// Shorthand for a run on n intervals, hence n + 1 knots, with the other options at their defaults.
void run_knotcurve(std::int32_t n) {
  run_options options;
  options.knot_intervals = n;
  (void)run_knotcurve(options);
}

}  // namespace knotcurve
