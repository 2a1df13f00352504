// SPDX-License-Identifier: MIT
#include "knotcurve/run_decision.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "cli/problem_report.h"
#include "knotcurve/real_column.h"
#include "knotcurve/table_reading.h"
#include "textrec/curve.h"
#include "textrec/real_field.h"
#include "textrec/record_writer.h"
#include "textrec/table_reader.h"
#include "textrec/textrec.h"
#include "textrec/worker_thread.h"

namespace knotcurve {
namespace {

std::string shown_name(const std::string& name) { return name == standard_stream ? "standard input" : name; }
// Appended, not "'" + a temporary string, which GCC 12 warns of wrongly (-Wrestrict).
std::string quoted(std::string_view name) {
  std::string text(1, '\'');
  return text.append(name).append(1, '\'');
}

// A name as the library opens it: trailing blanks are no part of it.
std::string trimmed(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// An input's name as the same-file messages give it.
std::string input_path(const std::string& name) { return name == standard_stream ? "standard input" : trimmed(name); }

// The element type's name in messages.
template <typename Real>
std::string precision_name() {
  return std::is_same_v<Real, float> ? "single precision" : "double precision";
}

// Loops over samples or abscissae may run for seconds (--samples=2147483647): a pending
// signal ends the run every 65536 steps, as it would between records.
void look_at_interruption(std::int64_t step) {
  if ((step & 0xffff) == 0) textrec::end_run_if_interrupted();
}

// A run leaves a failed open to the library's fatal policy; the check lists the same
// message and goes on.
textrec::text_file open_input(const std::string& name, run_verdict& verdict) {
  if (name == standard_stream) return textrec::open_standard_input();
  const std::string path = input_path(name);
  if (verdict.writes()) return textrec::open_existing_read_only(path);
  textrec::opened_file opened = textrec::try_open_existing_read_only(path);
  if (!opened.ok()) verdict.refuse(nullptr, {}, 0, opened.message);
  return std::move(opened.file);
}

// A file of the run that is a regular file, by device and inode.
struct known_file {
  std::string label;  // as the same-file message names it
  dev_t device;
  ino_t inode;
  bool written;
};

std::optional<known_file> regular_file(const struct stat& info, std::string label, bool written) {
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return known_file{std::move(label), info.st_dev, info.st_ino, written};
}

std::string parent_directory(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The outputs: none may be an input or the other output (a link or a shell redirection
// included), and each must be one the run can create or write.
void decide_outputs(const run_options& options, run_verdict& verdict) {
  std::vector<known_file> files;
  for (const std::string* input : {&options.input, &options.at}) {
    if (input->empty()) continue;
    const std::string path = input_path(*input);
    struct stat info {};
    const int status = *input == standard_stream ? ::fstat(STDIN_FILENO, &info) : ::stat(path.c_str(), &info);
    if (status != 0) continue;
    if (std::optional<known_file> file = regular_file(info, quoted(path), false)) files.push_back(*file);
  }
  const auto same_as = [&](const known_file& file) -> const known_file* {
    for (const known_file& other : files) {
      if (other.device == file.device && other.inode == file.inode) return &other;
    }
    return nullptr;
  };
  const auto refuse_same = [&](std::string_view shown, const known_file& file, const known_file& other) {
    verdict.refuse(nullptr, shown, 0,
                   file.label + " is the same file as " + other.label + ", which this run " +
                       (other.written ? "writes" : "reads"));
  };
  if (options.output == standard_stream) {
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) == 0) {
      if (std::optional<known_file> channel = regular_file(info, "standard output", true)) {
        if (const known_file* other = same_as(*channel)) refuse_same("standard output", *channel, *other);
        files.push_back(*channel);
      }
    }
  }
  std::vector<std::string> created;  // outputs the run would create, by name
  for (const std::string* output : {&options.output, &options.used_knots}) {
    if (output->empty() || *output == standard_stream) continue;
    const std::string path = trimmed(*output);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      if (std::optional<known_file> file = regular_file(info, quoted(path), true)) {
        if (const known_file* other = same_as(*file)) refuse_same(path, *file, *other);
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
          verdict.refuse(nullptr, path, 0,
                         path + ": cannot write: it could not be opened for writing: " + std::strerror(errno));
        }
        files.push_back(*file);
      }
      continue;
    }
    const int missing = errno;
    if (missing == ENOENT && ::faccessat(AT_FDCWD, parent_directory(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
      if (std::find(created.begin(), created.end(), path) != created.end()) {
        verdict.refuse(nullptr, path, 0,
                       quoted(path) + " is the same file as " + quoted(path) + ", which this run writes");
      }
      created.push_back(path);
      continue;
    }
    verdict.refuse(nullptr, path, 0,
                   path + ": cannot open or create: " + std::strerror(missing == ENOENT ? errno : missing));
  }
}

// The knots a run uses, with the line each came from when the check needs it.
template <typename Real>
struct knot_values {
  real_column<Real> x{0, "not enough memory for the knots"};
  real_column<Real> y{0, "not enough memory for the knots"};
  std::vector<Real> table_x;
  std::vector<Real> table_y;
  std::vector<std::int64_t> lines;
  bool whole = false;  // every knot a run reads was read
  [[nodiscard]] std::span<const Real> xs() const {
    return table_x.empty() ? std::span<const Real>(x.data(), x.size()) : std::span<const Real>(table_x);
  }
  [[nodiscard]] std::span<const Real> ys() const {
    return table_y.empty() ? std::span<const Real>(y.data(), y.size()) : std::span<const Real>(table_y);
  }
};

// Reads the knot records as a run does; the check goes on after a bad value to find the
// next, and hears of the values a knot's line leaves unread and of the knots after the
// ones a run reads.
template <typename Real>
void read_knot_records(textrec::text_file& source, const run_options& options, run_verdict& verdict,
                       knot_values<Real>& knots) {
  const std::optional<std::int32_t> n = options.knot_intervals;
  const std::size_t wanted = n ? static_cast<std::size_t>(*n) + 1 : 0;
  const bool checking = !verdict.writes();
  const std::string shown = shown_name(options.input);
  real_column<Real>* const columns[] = {&knots.x, &knots.y};
  std::vector<textrec::record_place> places;
  std::size_t records = 0;  // knots read whole or failed, as a run counts them
  bool failed = false;
  for (;;) {
    const std::size_t first = knots.x.size();
    const textrec::column_read got =
        read_record_columns<Real>(source, knot_shape, columns, wanted == 0 ? 0 : wanted - records,
                                  checking ? &places : nullptr, checking ? 1 : options.threads);
    for (std::size_t i = first; i < knots.x.size(); ++i) {
      ++records;
      if (!checking) continue;
      knots.lines.push_back(places[i].first_line);
      if (places[i].more_values) {
        verdict.note(shown, places[i].first_line,
                     "more values on the line than the three of knot " + std::to_string(records) +
                         " (a decimal comma splits a number in two)");
      }
    }
    switch (got.stop) {
      case textrec::column_stop::room_full:
        knots.whole = !failed;
        return;
      case textrec::column_stop::end_of_file:
        if ((n && records < wanted) || knots.x.size() < 2) {
          verdict.refuse(&source, "", 0, got.message + knot_shortage(knots.x.size(), n));
          return;
        }
        knots.whole = !failed;
        return;
      case textrec::column_stop::cut_short:
        verdict.refuse(&source, "", 0,
                       got.message + (n ? knot_shortage(knots.x.size(), n)
                                        : ": the file ends inside knot " + std::to_string(records + 1)));
        return;
      case textrec::column_stop::bad_value:
        verdict.refuse(&source, "", 0, got.message);
        failed = true;
        if (++records == wanted) return;
        continue;
      default:
        verdict.refuse(&source, "", 0, got.message);
        return;
    }
  }
}

// Reads the knots as a table, one a line, from the run's open file: the check goes on
// after a line that fails to find the next. Then too few knots, an abscissa that is not
// finite (which no sort could place) and, for --sort, two knots of one abscissa, each
// naming its line.
template <typename Real>
void read_knot_table(textrec::text_file& source, const run_options& options, run_verdict& verdict,
                     knot_values<Real>& knots) {
  const std::optional<std::int32_t> n = options.knot_intervals;
  const std::size_t wanted = n ? static_cast<std::size_t>(*n) + 1 : 0;
  const auto [x_column, y_column] = options.columns.value_or(std::pair<std::size_t, std::size_t>{1, 3});
  textrec::table_options reading{
      .columns = {x_column, y_column}, .skip_lines = options.skip_lines, .comments = options.comments};
  textrec::basic_table<Real> rows;
  std::size_t failures = 0;  // lines that failed count as knots read, as failed records do
  for (;;) {
    if (n) {
      reading.row_limit = wanted - rows.rows() - failures;
      if (reading.row_limit == 0) break;
    }
    const textrec::table_read got = textrec::read_table(source, reading, rows);
    if (!got.failed()) break;
    verdict.refuse(&source, "", 0, got.message);
    ++failures;
    if (!textrec::can_read_on(got.stop)) return;
  }
  if (failures > 0) return;
  const std::string name(source.name());
  const std::size_t count = rows.rows();
  if (n ? count < wanted : count < 2) {
    verdict.refuse(&source, "", 0, name + knot_shortage(count, n));
    return;
  }
  const auto at_line = [&](std::int64_t line) { return name + ":" + std::to_string(line) + ": "; };
  std::vector<std::size_t> order(count);
  bool comparable = true;
  for (std::size_t k = 0; k < count; ++k) {
    order[k] = k;
    if (!std::isfinite(rows.values[2 * k])) {
      textrec::basic_curve_error<Real> error;
      error.code = textrec::curve_errc::abscissa_not_finite;
      error.index = k;
      verdict.refuse(&source, "", 0, at_line(rows.lines[k]) + error.message());
      comparable = false;
    }
  }
  if (!comparable) return;
  if (options.sort) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows.values[2 * a] < rows.values[2 * b]; });
  }
  bool distinct = true;
  for (const std::size_t k : order) {
    const Real x = rows.values[2 * k];
    if (options.sort && !knots.table_x.empty() && x == knots.table_x.back()) {
      verdict.refuse(&source, "", 0,
                     at_line(rows.lines[k]) + "the knots at lines " + std::to_string(knots.lines.back()) + " and " +
                         std::to_string(rows.lines[k]) + " have the same abscissa, " + textrec::real_text(x) +
                         merged_by_rounding<Real>());
      distinct = false;
    }
    knots.table_x.push_back(x);
    knots.table_y.push_back(rows.values[2 * k + 1]);
    knots.lines.push_back(rows.lines[k]);
  }
  knots.whole = distinct;
}

// Every knot a curve refuses, in the order the curve checks them: each abscissa, the
// range, each ordinate, the periodic spline's ends. The run stops at the first.
template <typename Real>
void decide_knots(const textrec::text_file& source, const run_options& options, const knot_values<Real>& knots,
                  run_verdict& verdict) {
  const std::span<const Real> x = knots.xs();
  const std::span<const Real> y = knots.ys();
  const std::string name = quoted(source.name());
  const std::string shown = shown_name(options.input);
  const auto refuse = [&](textrec::curve_errc code, std::size_t index, const std::string& more = {}) {
    textrec::basic_curve_error<Real> error;
    error.code = code;
    error.index = index;
    error.knots = x.size();
    if (code == textrec::curve_errc::periodic_ends_differ) {
      error.value = y.front();
      error.first = y.back();
    }
    verdict.refuse(&source, shown, index < knots.lines.size() ? knots.lines[index] : 0,
                   error.message({.knots = name}) + more);
  };
  bool abscissae_good = true;
  std::optional<Real> previous;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i])) {
      refuse(textrec::curve_errc::abscissa_not_finite, i);
      abscissae_good = false;
      continue;
    }
    if (previous && !(x[i] > *previous)) {
      const std::string merged =
          x[i] == *previous && !merged_by_rounding<Real>().empty()
              ? ": both abscissae are " + textrec::real_text(x[i]) + " in single precision" + merged_by_rounding<Real>()
              : std::string();
      refuse(textrec::curve_errc::not_increasing, i, merged);
      abscissae_good = false;
    }
    previous = x[i];
  }
  if (abscissae_good && !std::isfinite(x.back() - x.front())) {
    refuse(textrec::curve_errc::range_too_wide, x.size() - 1);
    abscissae_good = false;
  }
  bool ordinates_good = true;
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (!std::isfinite(y[i])) {
      refuse(textrec::curve_errc::ordinate_not_finite, i);
      ordinates_good = false;
    }
  }
  if (abscissae_good && ordinates_good && options.method == method_kind::spline &&
      options.ends.kind == end_kind::periodic && y.front() != y.back()) {
    refuse(textrec::curve_errc::periodic_ends_differ, x.size() - 1);
  }
}

// The abscissae of --at as a run reads them; the check hears of values left unread.
template <typename Real>
void read_abscissae(textrec::text_file& file, const run_options& options, run_verdict& verdict,
                    real_column<Real>& abscissae, std::vector<std::int64_t>& lines) {
  const bool checking = !verdict.writes();
  const std::string shown = shown_name(options.at);
  real_column<Real>* const columns[] = {&abscissae};
  std::vector<textrec::record_place> places;
  std::size_t records = 0;
  for (;;) {
    const std::size_t first = abscissae.size();
    const textrec::column_read got = read_record_columns<Real>(
        file, abscissa_shape, columns, 0, checking ? &places : nullptr, checking ? 1 : options.threads);
    for (std::size_t i = first; i < abscissae.size(); ++i) {
      ++records;
      if (!checking) continue;
      lines.push_back(places[i].first_line);
      if (places[i].more_values) {
        verdict.note(shown, places[i].first_line,
                     "more values on the line than the one of abscissa " + std::to_string(records) +
                         " (a decimal comma splits a number in two)");
      }
    }
    if (!got.failed()) break;
    verdict.refuse(&file, "", 0, got.message);
    ++records;
    if (!textrec::can_read_on(got.stop)) return;
  }
  const Real* const a = abscissae.data();
  // Counted without a branch a stretch at a time (a vector loop), each stretch with a
  // fault looked at again to name it.
  constexpr std::size_t stretch = 65536;
  for (std::size_t from = 0; from < abscissae.size(); from += stretch) {
    textrec::end_run_if_interrupted();
    const std::size_t to = std::min(abscissae.size(), from + stretch);
    std::size_t finite = 0;
    for (std::size_t i = from; i < to; ++i) finite += std::isfinite(a[i]) ? 1 : 0;
    if (finite == to - from) continue;
    for (std::size_t i = from; i < to; ++i) {
      if (std::isfinite(a[i])) continue;
      verdict.refuse(&file, shown, i < lines.size() ? lines[i] : 0,
                     "abscissa " + std::to_string(i + 1) + " of " + quoted(file.name()) + " is not finite");
    }
  }
  if (records == 0) {
    verdict.refuse(&file, shown, 0,
                   quoted(file.name()) +
                       " holds no abscissa, so the run has no curve to write (and refuses to leave "
                       "an earlier one in place)");
  }
}

// The abscissa of each record a run writes, in turn: the samples or those of --at.
template <typename Real, typename visit>
void for_each_abscissa(const run_options& options, std::span<const Real> x, const real_column<Real>& at, visit&& each) {
  if (!options.at.empty()) {
    for (std::size_t i = 0; i < at.size(); ++i) {
      look_at_interruption(static_cast<std::int64_t>(i));
      if (!each(static_cast<std::int64_t>(i + 1), at.data()[i])) return;
    }
    return;
  }
  sample_grid<Real> grid(x.front(), x.back(), options);
  for (std::int64_t s = 1; s <= options.samples; ++s) {
    look_at_interruption(s);
    if (!each(s, grid.next())) return;
  }
}

const char* column_name(std::size_t column, bool derivatives) {
  if (column == 1) return "value";
  if (derivatives && column == 2) return "first derivative";
  if (derivatives && column == 3) return "second derivative";
  return "integral";
}

// The first column of the record at `a` that the run may not write (0: none): every
// value must be finite, unless --outside=nan put a NaN there.
template <typename Real>
std::size_t first_unwritable_column(typename textrec::basic_curve<Real>::record_maker& columns,
                                    const textrec::basic_curve<Real>& curve, const run_options& options, Real a) {
  if (options.outside == outside_rule::nan && curve.outside(a)) return 0;
  const std::span<const Real> record = columns.at(a);
  for (std::size_t c = 1; c < record.size(); ++c) {
    if (!std::isfinite(record[c])) return c;
  }
  return 0;
}

// The refusal of column `column` of record `which` (from 1) at `a`, naming the interval
// whose knots make it.
template <typename Real>
void refuse_value(const textrec::text_file& source, const textrec::text_file& at_file, const run_options& options,
                  std::span<const Real> x, std::int64_t which, Real a, std::size_t column, run_verdict& verdict) {
  const auto k = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
      std::upper_bound(x.begin(), x.end(), a) - x.begin() - 1, 0, static_cast<std::ptrdiff_t>(x.size()) - 2));
  const std::string place = options.at.empty() ? "sample " + std::to_string(which)
                                               : "abscissa " + std::to_string(which) + " of " + quoted(at_file.name());
  verdict.refuse(&source, shown_name(options.input), 0,
                 "the curve's " + std::string(column_name(column, options.derivatives)) + " at " + place + " (" +
                     textrec::real_text(a) + ") is not finite: knots " + std::to_string(k + 1) + " to " +
                     std::to_string(k + 2) + " of " + quoted(source.name()) + " overflow " + precision_name<Real>() +
                     " there");
}

// One block of the run's abscissae, in their order, and what a thread made of it.
template <typename Real>
struct record_block {
  std::int64_t first = 0;  // the number (from 1) of its first record
  std::span<const Real> abscissae;
  std::vector<Real> grid;      // the abscissae themselves when they are samples
  std::string text;            // the records, when formatted
  std::size_t bad_record = 0;  // the first record (from 1 in the block) the run may not write, or 0
  std::size_t bad_column = 0;
  bool fell_short = false;  // out of memory or interrupted: the run ends on this thread
  bool ready = false;       // worked on, and not yet taken
};

// The check keeps no text, so its blocks are larger: fewer hand-overs between the
// threads. The writing's blocks hold their text until it is written, which bounds them.
constexpr std::size_t most_check_records = 65536;
constexpr std::size_t most_text_records = 16384;
// The blocks a thread may work ahead of the one being taken, so that none waits for
// the slowest of the others.
constexpr std::size_t blocks_ahead_per_thread = 2;

// A block that fell short of memory ends the run here. A plain function, not one inside
// the templates below: Clang names a lambda by its source file's full path in a function's
// name, which no prefix map of the build rewrites, and the location holds that name.
[[noreturn]] void fail_for_records() {
  throw textrec::memory_shortage("not enough memory for the curve's records", std::source_location::current());
}

// The run's abscissae in blocks of at most `most_records` on `threads` threads,
// each block given to `work` with the thread's own record maker; the blocks reach
// `take` in order, on this thread, while the threads work on those after it. Each
// thread takes the next block as it finishes one, into a ring of slots that `take`
// empties in order, so no thread waits for another unless the ring is full. `take`
// returns false to stop. The blocks are cut in the order of the abscissae, so the
// running grid's sums are the one thread's.
template <typename Real, typename Work, typename Take>
void in_blocks_on_threads(const textrec::basic_curve<Real>& curve, const run_options& options,
                          const real_column<Real>& at, unsigned threads, std::size_t most_records, Work work,
                          Take take) {
  const bool sampled = options.at.empty();
  const std::size_t total = sampled ? static_cast<std::size_t>(options.samples) : at.size();
  const std::size_t block_records = std::clamp<std::size_t>((total + threads - 1) / threads, 1, most_records);
  const std::size_t blocks = (total + block_records - 1) / block_records;
  // One maker a thread; the first is this thread's should no thread start.
  std::vector<typename textrec::basic_curve<Real>::record_maker> makers;
  makers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) makers.emplace_back(curve, options.derivatives, options.integral);
  std::vector<record_block<Real>> ring(std::min<std::size_t>(blocks, blocks_ahead_per_thread * threads));
  sample_grid<Real> grid(curve.x().front(), curve.x().back(), options);
  std::mutex lock;
  std::condition_variable_any room;  // a slot was taken, or the threads are to stop
  std::condition_variable done;      // a block was worked on
  std::size_t claimed = 0;           // the blocks given to a thread so far
  std::size_t taken = 0;             // the blocks `take` has had
  // Under the lock, since the grid's samples are made in their order.
  const auto claim = [&]() -> record_block<Real>& {
    const std::size_t next = claimed * block_records;
    record_block<Real>& block = ring[claimed % ring.size()];
    ++claimed;
    const std::size_t count = std::min(block_records, total - next);
    block.first = static_cast<std::int64_t>(next + 1);
    if (sampled) {
      block.grid.resize(count);
      for (Real& a : block.grid) a = grid.next();
      block.abscissae = block.grid;
    } else {
      block.abscissae = std::span<const Real>(at.data() + next, count);
    }
    return block;
  };
  const auto work_on = [&](record_block<Real>& block, typename textrec::basic_curve<Real>::record_maker& maker) {
    block.fell_short = false;
    if (textrec::run_interrupted()) {
      block.fell_short = true;
      return;
    }
    try {
      work(maker, block);
    } catch (const std::bad_alloc&) {
      block.fell_short = true;
    }
  };
  const auto serve = [&](const std::stop_token& stop, unsigned t) {
    std::unique_lock<std::mutex> held(lock);
    // A thread with no block left waits for its stop too, so that none has ended
    // unjoined should `take` end the process.
    for (;;) {
      const bool room_left = room.wait(held, stop, [&] { return claimed < std::min(blocks, taken + ring.size()); });
      if (!room_left || stop.stop_requested()) return;
      record_block<Real>& block = claim();
      held.unlock();
      work_on(block, makers[t]);
      held.lock();
      block.ready = true;
      done.notify_one();
    }
  };
  // The threads' stop (on the way out, also when `take` throws) is asked for before
  // they are joined.
  std::vector<std::jthread> workers;
  workers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    if (!textrec::start_signal_blocked_thread(workers, [&serve, t](const std::stop_token& stop) { serve(stop, t); })) {
      break;
    }
  }
  const bool alone = workers.empty();
  for (; taken < blocks;) {
    record_block<Real>* block = nullptr;
    {
      std::unique_lock<std::mutex> held(lock);
      if (alone) {
        block = &claim();
      } else {
        block = &ring[taken % ring.size()];
        done.wait(held, [&] { return block->ready; });
      }
    }
    if (alone) work_on(*block, makers.front());
    if (block->fell_short) {
      // Interrupted: the run ends here by the signal, after the blocks before this one.
      textrec::end_run_if_interrupted();
      fail_for_records();
    }
    if (!take(*block)) return;
    {
      const std::lock_guard<std::mutex> held(lock);
      block->ready = false;
      ++taken;
    }
    room.notify_one();
  }
}

// Every value the run would write must be finite, unless --outside=nan put a NaN there:
// the columns are computed as the run computes them, and the first that is not finite
// is refused, naming the interval whose knots make it.
template <typename Real>
void decide_values(const textrec::text_file& source, const textrec::text_file& at_file, const run_options& options,
                   const textrec::basic_curve<Real>& curve, const real_column<Real>& at, run_verdict& verdict) {
  const std::span<const Real> x = curve.x();
  if (options.threads > 1) {
    const auto check = [&](typename textrec::basic_curve<Real>::record_maker& columns, record_block<Real>& block) {
      block.bad_record = 0;
      for (std::size_t i = 0; i < block.abscissae.size(); ++i) {
        block.bad_column = first_unwritable_column(columns, curve, options, block.abscissae[i]);
        if (block.bad_column == 0) continue;
        block.bad_record = i + 1;
        return;
      }
    };
    in_blocks_on_threads(
        curve, options, at, options.threads, most_check_records, check, [&](const record_block<Real>& block) {
          if (block.bad_record == 0) return true;
          refuse_value(source, at_file, options, x, block.first - 1 + static_cast<std::int64_t>(block.bad_record),
                       block.abscissae[block.bad_record - 1], block.bad_column, verdict);
          return false;
        });
    return;
  }
  typename textrec::basic_curve<Real>::record_maker columns(curve, options.derivatives, options.integral);
  for_each_abscissa(options, x, at, [&](std::int64_t which, Real a) {
    const std::size_t column = first_unwritable_column(columns, curve, options, a);
    if (column == 0) return true;
    refuse_value(source, at_file, options, x, which, a, column, verdict);
    return false;
  });
}

// The curve's records on options.threads threads, formatted by blocks on all but this
// one, which writes them in order. The bytes, and the hand-overs of a file that takes each record
// as it completes, are those of one thread.
template <typename Real>
void write_curve_on_threads(textrec::text_file& out, const textrec::basic_curve<Real>& curve,
                            const run_options& options, const real_column<Real>& at) {
  const auto format = [](typename textrec::basic_curve<Real>::record_maker& records, record_block<Real>& block) {
    block.text.clear();
    for (const Real a : block.abscissae) textrec::append_record_text(records.at(a), block.text);
  };
  // This thread's copying into the file is a thread's work too: the others format.
  const unsigned formatting = std::max(options.threads, 2U) - 1;
  in_blocks_on_threads(curve, options, at, formatting, most_text_records, format, [&](const record_block<Real>& block) {
    textrec::write_record_texts(out, block.text, block.text.size() / block.abscissae.size());
    return true;
  });
}

// The grid's samples at or past the last knot, which only the check reports.
template <typename Real>
void note_drift(const run_options& options, std::span<const Real> x, run_verdict& verdict) {
  if (verdict.writes() || !options.at.empty() || options.grid != grid_kind::running) return;
  std::int64_t past_end = 0;
  const real_column<Real> none(0, "");
  for_each_abscissa(options, x, none, [&](std::int64_t, Real a) {
    if (a >= x.back()) ++past_end;
    return true;
  });
  if (past_end == 0) return;
  verdict.note(shown_name(options.input), 0,
               cli::counted(past_end, "sample", "samples") + " of " + std::to_string(options.samples) +
                   " lie at or past the last knot (" + textrec::real_text(x.back()) +
                   "): the running abscissa drifts where the knots lie far from zero against their spread; "
                   "--grid=exact places each sample afresh");
}

// Everything after the opening of the files, in the run's element type: the knots, the
// fit, the abscissae and every value, then the writing.
template <typename Real>
void decide_curve(textrec::text_file& source, textrec::text_file& at_file, const run_options& options,
                  run_verdict& verdict) {
  knot_values<Real> knots;
  if (options.reads_a_table()) {
    read_knot_table(source, options, verdict, knots);
  } else {
    read_knot_records(source, options, verdict, knots);
    if (knots.whole && !verdict.writes() && options.knot_intervals) {
      const unread_knots rest = count_remaining_knots(source);
      if (rest.count > 0) {
        verdict.note(shown_name(options.input), rest.first_line,
                     cli::counted(rest.count, "more knot", "more knots") + " after the " +
                         std::to_string(static_cast<std::int64_t>(*options.knot_intervals) + 1) +
                         " a run reads; --knot-intervals=all reads every knot");
      }
    }
  }
  const bool knots_good = knots.whole && !verdict.refused();
  // The run stops at the first fault, which the library's check finds in one pass
  // without a branch a knot; decide_knots then names it with its line.
  const unsigned run_threads = verdict.writes() ? options.threads : 1;
  const textrec::basic_curve_options<Real> fitting{.method = options.method,
                                                   .ends = options.ends_in<Real>(),
                                                   .outside = options.outside,
                                                   .integral = options.integral,
                                                   .threads = run_threads};
  if (knots.whole && (!verdict.writes() || textrec::basic_curve<Real>::check_knots(knots.xs(), knots.ys(), fitting))) {
    decide_knots(source, options, knots, verdict);
  }

  std::optional<textrec::basic_curve<Real>> curve;
  if (knots_good && !verdict.refused()) {
    textrec::basic_fit_result<Real> fitted = textrec::basic_curve<Real>::fit(knots.xs(), knots.ys(), fitting);
    if (fitted.error) {
      const std::size_t index = fitted.error.index;
      verdict.refuse(&source, shown_name(options.input), index < knots.lines.size() ? knots.lines[index] : 0,
                     fitted.error.message({.knots = quoted(source.name())}));
    } else {
      curve = std::move(fitted.curve);
    }
  }

  real_column<Real> abscissae(0, "not enough memory for the abscissae of " + quoted(at_file.name()));
  std::vector<std::int64_t> abscissa_lines;
  if (at_file.is_open()) read_abscissae(at_file, options, verdict, abscissae, abscissa_lines);
  if (!curve) return;

  if (options.outside == outside_rule::error) {
    for_each_abscissa(options, curve->x(), abscissae, [&](std::int64_t which, Real a) {
      if (!curve->outside(a)) return true;
      const auto i = static_cast<std::size_t>(which - 1);
      const std::string at_name = quoted(at_file.name());
      verdict.refuse(&source, options.at.empty() ? shown_name(options.input) : shown_name(options.at),
                     !options.at.empty() && i < abscissa_lines.size() ? abscissa_lines[i] : 0,
                     curve->outside_error(i, a).message({.knots = quoted(source.name()),
                                                         .abscissae = options.at.empty() ? "" : at_name,
                                                         .abscissa = options.at.empty() ? "sample" : "abscissa"}) +
                         " (--outside=error)");
      // The check lists every abscissa of --at outside; of a grid, which may place
      // thousands there, the first.
      return !options.at.empty();
    });
  } else {
    note_drift(options, curve->x(), verdict);
  }
  if (verdict.refused() && !verdict.writes()) return;
  decide_values(source, at_file, options, *curve, abscissae, verdict);
  if (!verdict.writes()) return;

  const std::span<const Real> x = knots.xs();
  const std::span<const Real> y = knots.ys();
  if (!options.used_knots.empty()) {
    textrec::text_file used = textrec::open_or_create(options.used_knots, textrec::file_role::output);
    for (std::size_t k = 0; k < x.size(); ++k) textrec::write_record(used, {x[k], y[k]});
    textrec::close_text_file(used);
  }
  textrec::text_file& out = textrec::standard_output();
  if (options.threads > 1) {
    write_curve_on_threads(out, *curve, options, abscissae);
    return;
  }
  typename textrec::basic_curve<Real>::record_maker columns(*curve, options.derivatives, options.integral);
  for_each_abscissa(options, x, abscissae, [&](std::int64_t, Real a) {
    textrec::write_record(out, columns.at(a));
    return true;
  });
}

}  // namespace

textrec::text_file decide_and_run(const run_options& options, run_verdict& verdict) {
  if (const std::string conflict = options_conflict(options); !conflict.empty()) {
    verdict.refuse(nullptr, "", 0, conflict);
    return {};
  }
  textrec::text_file source = open_input(options.input, verdict);
  textrec::text_file at_file;
  if (!options.at.empty()) at_file = open_input(options.at, verdict);
  decide_outputs(options, verdict);
  if (verdict.writes() && options.output != standard_stream) textrec::connect_standard_output(options.output);
  if (!source.is_open()) return source;

  if (options.precision == precision_kind::double_precision) {
    decide_curve<double>(source, at_file, options, verdict);
  } else {
    decide_curve<float>(source, at_file, options, verdict);
  }
  return source;
}

}  // namespace knotcurve
