// SPDX-License-Identifier: MIT
#include "knotcurve/curve_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cli/problem_report.h"
#include "knotcurve/real_block.h"
#include "knotcurve/spline.h"
#include "knotcurve/table_reading.h"
#include "textrec/textrec.h"

namespace knotcurve {
namespace {

std::string quoted_name(const textrec::text_file& file) { return "'" + std::string(file.name()) + "'"; }

// The search and the fit need finite, strictly increasing abscissae, a finite range
// and finite ordinates.
void check_knots(const textrec::text_file& source, std::span<const float> x, std::span<const float> y) {
  const auto reject = [&](std::size_t index, const char* what) {
    textrec::fatal_failure(source, "knot " + std::to_string(index + 1) + " of " + quoted_name(source) + " " + what);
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
  const auto k = static_cast<std::size_t>(bad - at_knots.begin());
  const std::size_t first = k > 0 ? k - 1 : 0;
  const std::size_t last = std::min(k + 1, at_knots.size() - 1);
  textrec::fatal_failure(source, "knots " + std::to_string(first + 1) + " to " + std::to_string(last + 1) + " of " +
                                     quoted_name(source) + " overflow single precision: the curve's " + what +
                                     " at knot " + std::to_string(k + 1) + " is not finite");
}

// Too few knots: what the file held against what this run needs, and how to match them.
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

textrec::text_file open_input(const std::string& name) {
  return textrec::open_existing_read_only(name == standard_stream ? "/dev/stdin" : name);
}

// The knots' abscissae and ordinates, as many as asked for or every one in the file.
struct knot_table {
  real_column x;
  real_column y;
};

// A value the read leaves unassigned (a null value or a slash) is zero; a knot the end of
// the file cuts short is a failure, as it is to a read of one record.
knot_table read_knots(textrec::text_file& source, std::optional<std::int32_t> n) {
  const std::size_t wanted = n ? static_cast<std::size_t>(*n) + 1 : 0;
  const std::string shortage =
      "not enough memory for " + (n ? std::to_string(*n) : std::string("the")) + " knot intervals";
  knot_table knots{real_column(wanted, shortage), real_column(wanted, shortage)};
  real_column* const columns[] = {&knots.x, &knots.y};
  const textrec::column_read got = read_table(source, knot_shape, columns, wanted);
  if (got.stop == textrec::column_stop::end_of_file && ((n && got.records < wanted) || got.records < 2)) {
    textrec::fatal_failure(source, got.message + knot_shortage(got.records, n));
  }
  if (got.stop == textrec::column_stop::cut_short) {
    textrec::fatal_failure(source, got.message + (n ? knot_shortage(got.records, n)
                                                    : ": the file ends inside knot " + std::to_string(got.records + 1)));
  }
  if (got.failed()) textrec::fatal_failure(source, got.message);
  return knots;
}

// The abscissae of --at, in their order; each must be finite.
real_column read_abscissae(textrec::text_file& source) {
  real_column abscissae(0, "not enough memory for the abscissae of " + quoted_name(source));
  real_column* const columns[] = {&abscissae};
  const textrec::column_read got = read_table(source, abscissa_shape, columns, 0);
  if (got.failed()) textrec::fatal_failure(source, got.message);
  const float* const a = abscissae.data();
  for (std::size_t i = 0; i < abscissae.size(); ++i) {
    if (!std::isfinite(a[i])) {
      textrec::fatal_failure(source,
                             "abscissa " + std::to_string(i + 1) + " of " + quoted_name(source) + " is not finite");
    }
  }
  return abscissae;
}

// `which` names the abscissa ("sample 12", "abscissa 3 of 'at.data'").
[[noreturn]] void outside_failure(const textrec::text_file& knots, std::span<const float> x, float abscissa,
                                  const std::string& which) {
  textrec::fatal_failure(knots, which + " (" + real_text(abscissa) + ") lies outside the knots of " +
                                    quoted_name(knots) + ", from " + real_text(x.front()) + " to " +
                                    real_text(x.back()) + " (--outside=error)");
}

}  // namespace

std::string real_text(float value) {
  char field[textrec::real_field_width];
  textrec::format_real_field(value, field);
  std::string_view text(field, sizeof field);
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

float sample_step(float first_knot, float last_knot, std::int32_t samples) {
  return (last_knot - first_knot) / static_cast<float>(static_cast<std::int64_t>(samples) + 1);
}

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

textrec::text_file run_knotcurve(const run_options& options) {
  if (const std::string conflict = options_conflict(options); !conflict.empty()) textrec::fatal_failure(conflict);
  textrec::text_file source = open_input(options.input);
  textrec::text_file abscissa_file;
  if (!options.at.empty()) abscissa_file = open_input(options.at);
  if (options.output != standard_stream) textrec::connect_standard_output(options.output);

  knot_table knots = read_knots(source, options.knot_intervals);
  const std::size_t knot_count = knots.x.size();
  const float* const x = knots.x.data();
  const float* const y = knots.y.data();
  const std::span<const float> knot_span(x, knot_count);
  check_knots(source, knot_span, std::span<const float>(y, knot_count));
  if (options.method == method_kind::spline && options.ends.kind == end_kind::periodic && y[0] != y[knot_count - 1]) {
    textrec::fatal_failure(source, "the periodic spline needs equal end ordinates, and knots 1 and " +
                                       std::to_string(knot_count) + " of " + quoted_name(source) + " have " +
                                       real_text(y[0]) + " and " + real_text(y[knot_count - 1]));
  }

  const auto n = static_cast<std::int32_t>(knot_count - 1);
  const fitted_curve curve(n, x, y, options.method, options.ends, options.integral);
  check_fit(source, curve.at_knots(), curve.is_spline() ? "second derivative" : "slope");

  real_column abscissae = abscissa_file.is_open() ? read_abscissae(abscissa_file) : real_column(0, "");
  if (options.outside == outside_rule::error) {
    const auto outside = [&](float a) { return a < x[0] || a > x[n]; };
    if (abscissa_file.is_open()) {
      const float* const first = abscissae.data();
      const float* const end = first + abscissae.size();
      const float* const found = std::find_if(first, end, outside);
      if (found != end) {
        outside_failure(source, knot_span, *found,
                        "abscissa " + std::to_string(found - first + 1) + " of " + quoted_name(abscissa_file));
      }
    } else {
      sample_grid grid(x[0], x[n], options);
      for (std::int64_t s = 1; s <= options.samples; ++s) {
        const float a = grid.next();
        if (outside(a)) outside_failure(source, knot_span, a, "sample " + std::to_string(s));
      }
    }
  }

  if (!options.used_knots.empty()) {
    textrec::text_file used = textrec::open_or_create(options.used_knots);
    for (std::size_t k = 0; k < knot_count; ++k) textrec::write_record(used, {x[k], y[k]});
    textrec::close_text_file(used);
  }

  curve_columns columns(curve, options.outside, options.derivatives, options.integral);
  textrec::text_file& out = textrec::standard_output();
  if (abscissa_file.is_open()) {
    const float* const at = abscissae.data();
    for (std::size_t i = 0; i < abscissae.size(); ++i) textrec::write_record(out, columns.at(at[i]));
  } else {
    sample_grid grid(x[0], x[n], options);
    for (std::int64_t s = 1; s <= options.samples; ++s) textrec::write_record(out, columns.at(grid.next()));
  }
  return source;
}

void run_knotcurve(std::int32_t n) {
  run_options options;
  options.knot_intervals = n;
  (void)run_knotcurve(options);
}

}  // namespace knotcurve
