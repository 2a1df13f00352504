// SPDX-License-Identifier: MIT
#include "knotcurve/knot_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/problem_report.h"
#include "knotcurve/table_reading.h"
#include "textrec/curve.h"
#include "textrec/textrec.h"

namespace knotcurve {
namespace {

// The name of an input in the check's lines.
std::string shown_name(const std::string& name) { return name == standard_stream ? "standard input" : name; }

// A missing input is reported, not opened.
std::optional<textrec::text_file> open_input(const std::string& name, cli::problem_report& report) {
  if (name == standard_stream) return textrec::open_existing_read_only("/dev/stdin");
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0 && errno == ENOENT) {
    report.add(name, 0, "missing; a run fails at once");
    return std::nullopt;
  }
  return textrec::open_existing_read_only(name);
}

// What the knots a run reads came to.
struct knot_summary {
  std::int64_t count = 0;  // knots read whole
  bool usable = true;      // a run gets past the knots
  float first_x = 0.0f, last_x = 0.0f, first_y = 0.0f, last_y = 0.0f;
};

class knot_checker {
 public:
  // With no report the checker only reads (for the rest of the knots after a run).
  knot_checker(textrec::text_file& file, std::string name, cli::problem_report* report)
      : file_(file), name_(std::move(name)), report_(report) {}

  // Reads the knots a run reads; false when the system failed to read.
  bool read_run_knots(std::optional<std::int32_t> intervals, knot_summary& knots) {
    const std::size_t wanted = intervals ? static_cast<std::size_t>(*intervals) + 1 : 0;
    real_column x(0, "not enough memory for the knots of '" + name_ + "'");
    real_column y(0, "not enough memory for the knots of '" + name_ + "'");
    real_column* const columns[] = {&x, &y};
    std::vector<textrec::record_place> places;
    std::int64_t records = 0;  // knots read whole or failed, as a run counts them
    std::optional<float> previous_x;
    for (;;) {
      const std::size_t first = x.size();
      const textrec::column_read got = read_record_columns(
          file_, knot_shape, columns, wanted == 0 ? 0 : wanted - static_cast<std::size_t>(records), &places);
      for (std::size_t i = first; i < x.size(); ++i) {
        check_knot(++records, x.data()[i], y.data()[i], places[i], previous_x, knots);
      }
      if (refused(got)) return false;
      switch (got.stop) {
        case textrec::column_stop::room_full:
          return true;
        case textrec::column_stop::end_of_file:
          if (wanted > 0 || knots.count < 2) {
            knots.usable = false;
            add(name_, got.line,
                "the file ends after " + cli::counted(records, "knot", "knots") + "; a run " +
                    (wanted > 0
                         ? "with " + cli::counted(static_cast<std::int64_t>(wanted) - 1, "interval", "intervals") +
                               " needs " + std::to_string(wanted)
                         : std::string("needs at least 2")));
          }
          return true;
        case textrec::column_stop::bad_value:
          knots.usable = false;
          add(got.message + "; a run fails at knot " + std::to_string(++records));
          if (wanted > 0 && records == static_cast<std::int64_t>(wanted)) return true;
          continue;
        default:
          knots.usable = false;
          add(got.message + "; a run fails at knot " + std::to_string(records + 1));
          return true;
      }
    }
  }

  // Counts the records after the ones read so far; false when the system failed to read.
  bool count_the_rest(unread_knots& rest) {
    for (;;) {
      // The first record alone with its place, the others counted.
      const bool first = rest.count == 0;
      std::vector<textrec::record_place> places;
      const textrec::column_read got =
          read_record_columns(file_, counted_knot_shape, {}, first ? 1 : 0, first ? &places : nullptr);
      if (first && !places.empty()) rest.first_line = places.front().first_line;
      rest.count += static_cast<std::int64_t>(got.records);
      if (refused(got)) return false;
      if (got.stop == textrec::column_stop::room_full) continue;
      if (got.stop == textrec::column_stop::end_of_file) return true;
      // A record that fails is a knot all the same.
      if (rest.count++ == 0) rest.first_line = got.line;
      if (!textrec::can_read_on(got.stop)) return true;
    }
  }

 private:
  void check_knot(std::int64_t k, float x, float y, const textrec::record_place& place,
                  std::optional<float>& previous_x, knot_summary& knots) {
    const std::int64_t line = place.first_line;
    if (place.more_values) {
      add(name_, line,
          "more values on the line than the three of knot " + std::to_string(k) +
              " (a decimal comma splits a number in two)");
    }
    const std::string knot = "knot " + std::to_string(k);
    if (!std::isfinite(x) || !std::isfinite(y)) {
      knots.usable = false;
      add(name_, line,
          knot + (std::isfinite(x) ? " has an ordinate" : " has an abscissa") +
              " that is not finite; a run fails here");
    }
    if (previous_x && std::isfinite(x) && !(x > *previous_x)) {
      knots.usable = false;
      add(name_, line,
          knot + "'s abscissa " + real_text(x) + " does not lie to the right of " + real_text(*previous_x) +
              ", the one before it; a run fails here");
    }
    if (std::isfinite(x)) previous_x = x;
    if (knots.count == 0) {
      knots.first_x = x;
      knots.first_y = y;
    }
    knots.last_x = x;
    knots.last_y = y;
    ++knots.count;
  }

  template <typename... text>
  void add(const text&... what) {
    if (report_ != nullptr) report_->add(what...);
  }
  // Whether the system refused the read (reported when there is a report).
  bool refused(const textrec::column_read& got) {
    const bool failed = got.stop == textrec::column_stop::read_error;
    if (failed && report_ != nullptr) report_->add(got.message + "; the check cannot go on");
    return failed;
  }

  textrec::text_file& file_;
  std::string name_;
  cli::problem_report* report_;
};

// The samples of the grid, as a run places them, against the knot range.
void check_grid(const run_options& options, const knot_summary& knots, cli::problem_report& report) {
  sample_grid grid(knots.first_x, knots.last_x, options);
  std::int64_t at_or_past_end = 0;
  std::int64_t first_outside = 0;
  float first_outside_x = 0.0f;
  for (std::int64_t s = 1; s <= options.samples; ++s) {
    const float a = grid.next();
    if (a >= knots.last_x) ++at_or_past_end;
    if (first_outside == 0 && (a < knots.first_x || a > knots.last_x)) {
      first_outside = s;
      first_outside_x = a;
    }
  }
  if (options.outside == outside_rule::error && first_outside != 0) {
    report.add(shown_name(options.input), 0,
               "sample " + std::to_string(first_outside) + " (" + real_text(first_outside_x) +
                   ") lies outside the knots; a run with --outside=error fails there");
  } else if (at_or_past_end > 0) {
    report.add(shown_name(options.input), 0,
               cli::counted(at_or_past_end, "sample", "samples") + " of " + std::to_string(options.samples) +
                   " lie at or past the last knot (" + real_text(knots.last_x) +
                   "): the running abscissa drifts where the knots lie far from zero against their spread; "
                   "--grid=exact places each sample afresh");
  }
}

// The abscissae of --at; false when the system failed to read.
bool check_abscissae(const run_options& options, const knot_summary& knots, cli::problem_report& report) {
  std::optional<textrec::text_file> file = open_input(options.at, report);
  if (!file) return true;
  real_column abscissae(0, "not enough memory for the abscissae of '" + options.at + "'");
  real_column* const columns[] = {&abscissae};
  std::vector<textrec::record_place> places;
  std::int64_t records = 0;
  for (;;) {
    const std::size_t first = abscissae.size();
    const textrec::column_read got = read_record_columns(*file, abscissa_shape, columns, 0, &places);
    for (std::size_t i = first; i < abscissae.size(); ++i) {
      const float a = abscissae.data()[i];
      const std::string which = "abscissa " + std::to_string(++records);
      const std::int64_t line = places[i].first_line;
      if (places[i].more_values) {
        report.add(shown_name(options.at), line,
                   "more values on the line than the one of " + which + " (a decimal comma splits a number in two)");
      }
      if (!std::isfinite(a)) {
        report.add(shown_name(options.at), line, which + " is not finite; a run fails here");
      } else if (options.outside == outside_rule::error && knots.usable && (a < knots.first_x || a > knots.last_x)) {
        report.add(shown_name(options.at), line,
                   which + " (" + real_text(a) + ") lies outside the knots, from " + real_text(knots.first_x) + " to " +
                       real_text(knots.last_x) + "; a run with --outside=error fails here");
      }
    }
    if (got.stop == textrec::column_stop::read_error) {
      report.add(got.message + "; the check cannot go on");
      return false;
    }
    if (!got.failed()) return true;
    report.add(got.message + "; a run fails at abscissa " + std::to_string(++records));
    if (!textrec::can_read_on(got.stop)) return true;
  }
}

}  // namespace

int check_inputs(const run_options& options) {
  cli::problem_report report("knotcurve");
  std::string files = shown_name(options.input);
  if (!options.at.empty() && options.at != options.input) files += " and " + shown_name(options.at);
  if (const std::string conflict = options_conflict(options); !conflict.empty()) {
    report.add(conflict);
    return report.finish(files);
  }
  std::optional<textrec::text_file> file = open_input(options.input, report);
  knot_summary knots;
  knots.usable = file.has_value();
  if (file && options.reads_a_table()) {
    // The run's own reading of a table, and the curve's check of its knots.
    const table_knots table = read_table_knots(options);
    if (table.could_not_read) {
      report.add(table.failure);
      return cli::check_failed_status;
    }
    if (!table.failure.empty()) {
      knots.usable = false;
      report.add(table.failure + "; a run fails here");
    } else if (const textrec::curve_error refusal =
                   textrec::curve::check_knots(table.x, table.y, {.method = options.method, .ends = options.ends})) {
      knots.usable = false;
      report.add(shown_name(options.input), table.lines[std::min(refusal.index, table.lines.size() - 1)],
                 refusal.message() + "; a run fails here");
    } else {
      knots.count = static_cast<std::int64_t>(table.x.size());
      knots.first_x = table.x.front();
      knots.last_x = table.x.back();
      knots.first_y = table.y.front();
      knots.last_y = table.y.back();
    }
  } else if (file) {
    knot_checker checker(*file, shown_name(options.input), &report);
    if (!checker.read_run_knots(options.knot_intervals, knots)) return cli::check_failed_status;
    unread_knots rest;
    if (options.knot_intervals && !checker.count_the_rest(rest)) return cli::check_failed_status;
    if (rest.count > 0) {
      report.add(shown_name(options.input), rest.first_line,
                 cli::counted(rest.count, "more knot", "more knots") + " after the " +
                     std::to_string(static_cast<std::int64_t>(*options.knot_intervals) + 1) +
                     " a run reads; --knot-intervals=all reads every knot");
    }
  }
  if (knots.usable) {
    if (!std::isfinite(knots.last_x - knots.first_x)) {
      report.add(shown_name(options.input), 0, "the knot range is too wide for a Real; a run fails here");
    } else if (options.method == method_kind::spline && options.ends.kind == end_kind::periodic &&
               knots.first_y != knots.last_y) {
      report.add(shown_name(options.input), 0,
                 "the periodic spline needs equal end ordinates, and the first and last knots have " +
                     real_text(knots.first_y) + " and " + real_text(knots.last_y) + "; a run fails here");
    } else if (options.at.empty()) {
      check_grid(options, knots, report);
    }
  }
  if (!options.at.empty() && !check_abscissae(options, knots, report)) return cli::check_failed_status;
  return report.finish(files);
}

unread_knots knots_after_run(const run_options& options, textrec::text_file& knots) {
  unread_knots rest;
  if (!options.knot_intervals || !knots.is_regular_file() || options.reads_a_table()) return rest;
  knot_checker checker(knots, options.input, nullptr);
  (void)checker.count_the_rest(rest);
  return rest;
}

}  // namespace knotcurve
