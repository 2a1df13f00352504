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
#include "curve_engine/real_block.h"
#include "curve_engine/spline.h"
#include "knotcurve/table_reading.h"
#include "textrec/curve.h"
#include "textrec/table_reader.h"
#include "textrec/textrec.h"

namespace knotcurve {
namespace {

// Appended, not "'" + a temporary string, which GCC 12 warns of wrongly (-Wrestrict).
std::string quoted_name(const textrec::text_file& file) {
  std::string quoted(1, '\'');
  return quoted.append(file.name()).append(1, '\'');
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
  const textrec::column_read got = read_record_columns(source, knot_shape, columns, wanted);
  if (got.stop == textrec::column_stop::end_of_file && ((n && got.records < wanted) || got.records < 2)) {
    textrec::fatal_failure(source, got.message + knot_shortage(got.records, n));
  }
  if (got.stop == textrec::column_stop::cut_short) {
    textrec::fatal_failure(source,
                           got.message + (n ? knot_shortage(got.records, n)
                                            : ": the file ends inside knot " + std::to_string(got.records + 1)));
  }
  if (got.failed()) textrec::fatal_failure(source, got.message);
  return knots;
}

// A table run's knots, checked as read_table_knots says, into the run's columns.
knot_table table_knots_of(const textrec::text_file& source, const run_options& options) {
  const table_knots table = read_table_knots(options);
  if (!table.failure.empty()) textrec::fatal_failure(source, table.failure);
  const std::string shortage = "not enough memory for " + std::to_string(table.x.size()) + " knots";
  knot_table knots{real_column(table.x.size(), shortage), real_column(table.y.size(), shortage)};
  for (std::size_t k = 0; k < table.x.size(); ++k) {
    knots.x.push_back(table.x[k]);
    knots.y.push_back(table.y[k]);
  }
  return knots;
}

// The abscissae of --at, in their order; each must be finite.
real_column read_abscissae(textrec::text_file& source) {
  real_column abscissae(0, "not enough memory for the abscissae of " + quoted_name(source));
  real_column* const columns[] = {&abscissae};
  const textrec::column_read got = read_record_columns(source, abscissa_shape, columns, 0);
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

// A knot or abscissa the curve refuses, with the name of the file it came from.
[[noreturn]] void curve_failure(const textrec::text_file& knots, const textrec::curve_error& error,
                                const textrec::curve_error::source_names& names) {
  const std::string text = error.message(names);
  textrec::fatal_failure(knots, error.code == textrec::curve_errc::outside_knots ? text + " (--outside=error)" : text);
}

}  // namespace

table_knots read_table_knots(const run_options& options) {
  const std::string name = options.input == standard_stream ? "/dev/stdin" : options.input;
  const std::optional<std::int32_t> n = options.knot_intervals;
  textrec::table_options reading;
  const auto [x_column, y_column] = options.columns.value_or(std::pair<std::size_t, std::size_t>{1, 3});
  reading.columns = {x_column, y_column};
  reading.skip_lines = options.skip_lines;
  reading.comments = options.comments;
  reading.row_limit = n ? static_cast<std::size_t>(*n) + 1 : 0;
  textrec::table rows;
  const textrec::table_read got = textrec::read_table_file(name, reading, rows);
  table_knots knots;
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
      textrec::curve_error error;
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
    const float x = rows.values[2 * k];
    if (options.sort && !knots.x.empty() && x == knots.x.back()) {
      knots.failure = at_line(rows.lines[k]) + "the knots at lines " + std::to_string(knots.lines.back()) + " and " +
                      std::to_string(rows.lines[k]) + " have the same abscissa, " + real_text(x);
      return knots;
    }
    knots.x.push_back(x);
    knots.y.push_back(rows.values[2 * k + 1]);
    knots.lines.push_back(rows.lines[k]);
  }
  return knots;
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

namespace {

textrec::text_file run_or_throw(const run_options& options) {
  if (const std::string conflict = options_conflict(options); !conflict.empty()) textrec::fatal_failure(conflict);
  textrec::text_file source = open_input(options.input);
  textrec::text_file abscissa_file;
  if (!options.at.empty()) abscissa_file = open_input(options.at);
  if (options.output != standard_stream) textrec::connect_standard_output(options.output);

  knot_table knots =
      options.reads_a_table() ? table_knots_of(source, options) : read_knots(source, options.knot_intervals);
  const std::size_t knot_count = knots.x.size();
  const float* const x = knots.x.data();
  const float* const y = knots.y.data();
  const std::string knots_name = quoted_name(source);
  textrec::fit_result fitted = textrec::curve::fit(
      std::span<const float>(x, knot_count), std::span<const float>(y, knot_count),
      {.method = options.method, .ends = options.ends, .outside = options.outside, .integral = options.integral});
  if (fitted.error) curve_failure(source, fitted.error, {.knots = knots_name});
  const textrec::curve& curve = *fitted.curve;

  real_column abscissae = abscissa_file.is_open() ? read_abscissae(abscissa_file) : real_column(0, "");
  if (options.outside == outside_rule::error) {
    if (abscissa_file.is_open()) {
      const std::span<const float> at(abscissae.data(), abscissae.size());
      if (const std::optional<std::size_t> i = curve.first_outside(at)) {
        const std::string at_name = quoted_name(abscissa_file);
        curve_failure(source, curve.outside_error(*i, at[*i]), {.knots = knots_name, .abscissae = at_name});
      }
    } else {
      sample_grid grid(x[0], x[knot_count - 1], options);
      for (std::int64_t s = 1; s <= options.samples; ++s) {
        const float a = grid.next();
        if (curve.outside(a)) {
          curve_failure(source, curve.outside_error(static_cast<std::size_t>(s - 1), a),
                        {.knots = knots_name, .abscissa = "sample"});
        }
      }
    }
  }

  if (!options.used_knots.empty()) {
    textrec::text_file used = textrec::open_or_create(options.used_knots);
    for (std::size_t k = 0; k < knot_count; ++k) textrec::write_record(used, {x[k], y[k]});
    textrec::close_text_file(used);
  }

  textrec::curve::record_maker columns(curve, options.derivatives, options.integral);
  textrec::text_file& out = textrec::standard_output();
  if (abscissa_file.is_open()) {
    const float* const at = abscissae.data();
    for (std::size_t i = 0; i < abscissae.size(); ++i) textrec::write_record(out, columns.at(at[i]));
  } else {
    sample_grid grid(x[0], x[knot_count - 1], options);
    for (std::int64_t s = 1; s <= options.samples; ++s) textrec::write_record(out, columns.at(grid.next()));
  }
  return source;
}

}  // namespace

textrec::text_file run_knotcurve(const run_options& options) {
  // The curve library reports a shortage of memory; for the tool it is fatal.
  try {
    return run_or_throw(options);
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
