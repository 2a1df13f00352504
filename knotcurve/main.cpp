// SPDX-License-Identifier: MIT
#include <string>

#include <unistd.h>

#include "cli/command_line.h"
#include "cli/problem_report.h"
#include "knotcurve/curve_sampler.h"
#include "knotcurve/knot_check.h"
#include "knotcurve/option_values.h"
#include "textrec/fatal.h"
#include "textrec/text_file.h"

namespace {

// Turns a command line into one run_options and then either checks that run or carries it out. The
// options table gives each option's name, help and check; where a value needs parsing,
// run_options_of uses the same parsers those checks are built on, so it can dereference their
// results. conflict_of makes the same conversion to let the library judge contradictory options.
// main goes from parsing to settling the command, then to the check or the run, and last, on a
// terminal, to a notice about knots left unread.
const std::string intervals_help =
    "read N + 1 knots, N from 1 to 2147483647, or 'all': every knot in the file (at least 2); "
    "without it this build reads " +
    std::to_string(static_cast<long long>(KNOT_INTERVALS) + 1) +
    " knots (KNOT_INTERVALS=" + std::to_string(KNOT_INTERVALS) + ")";

// Rows with an empty value name are flags: they have no check and are read with command.has. A row
// that takes a value needs a check that refuses whatever its parser refuses, since run_options_of
// dereferences parsed values without a test. intervals_help has to be defined above this table,
// because namespace-scope objects of one file are initialised in order of definition and the first
// row reads it.
const cli::option options[] = {
    {"knot-intervals", '\0', "N", intervals_help, knotcurve::check_knot_intervals},
    {"input", '\0', "FILE", "read the knots from FILE instead of 'cd.data' ('-': standard input)",
     knotcurve::check_file_name},
    {"output", '\0', "FILE", "write the curve to FILE instead of 'pq.data' ('-': standard output)",
     knotcurve::check_file_name},
    {"method", '\0', "NAME",
     "spline (the cubic spline, the default), pchip (monotone, Fritsch and Carlson), steffen (monotone, "
     "Steffen) or makima (modified Akima)",
     knotcurve::check_method},
    {"boundary", '\0', "END",
     "the spline's end condition: natural (the default), clamped=A,B (end slopes A and B), not-a-knot, or "
     "periodic (equal end ordinates)",
     knotcurve::check_boundary},
    {"samples", '\0', "M", "write M samples (default 9999), one step of (last knot - first knot) / (M + 1) apart",
     knotcurve::check_samples},
    {"grid", '\0', "KIND",
     "running (the default: each sample one step past the one before, rounding carried on) or exact "
     "(sample s at the first knot + s * step)",
     knotcurve::check_grid},
    {"at", '\0', "FILE",
     "evaluate at the abscissae in FILE ('-': standard input), one a record, in their order, "
     "in place of the samples (so without --samples and --grid)",
     knotcurve::check_file_name},
    {"outside", '\0', "RULE",
     "past the end knots: extend (the end cubic, the default), hold (the end value), nan, or error (a "
     "failure before anything is written)",
     knotcurve::check_outside},
    {"derivatives", '\0', "", "add the first and second derivatives after each value", nullptr},
    {"integral", '\0', "", "add the integral from the first knot after the value (and the derivatives)", nullptr},
    {"used-knots", '\0', "FILE", "also write the knots used to FILE (not '-'), one record (abscissa, ordinate) each",
     knotcurve::check_used_knots_name},
    {"output-blocks", '\0', "",
     "hand the output to a pipe, FIFO, terminal or device in blocks of whole records, as to a file, rather "
     "than record by record: far fewer system calls, and a reader sees the records a block at a time",
     nullptr},
    {"threads", '\0', "N",
     "read the knots and abscissae, and evaluate and format the curve, on N threads (default 1: no thread "
     "is started); the output is the very bytes of one thread's",
     knotcurve::check_threads},
    {"columns", '\0', "X,Y",
     "read the knots as a table, one a line: the abscissa from column X and the ordinate from column Y "
     "(from 1; a table without it: 1,3); other columns are not read and may hold text",
     knotcurve::check_columns},
    {"skip-lines", '\0', "N", "read the knots as a table, passing over its first N lines (headers)",
     knotcurve::check_skip_lines},
    {"comments", '\0', "CHARS",
     "read the knots as a table, passing over lines that start with one of CHARS (after blanks)",
     knotcurve::check_comments},
    {"sort", '\0', "", "read the knots as a table and sort them by abscissa (equal abscissae are refused)", nullptr},
    {"check", '\0', "",
     "decide this run as the run itself does, create and write nothing, and list every "
     "problem on standard error, 'a run fails here' where the run would stop (exit status 0 "
     "clean, 1 problems)",
     nullptr},
};

// The run the command asks for; every value was checked by its row.
knotcurve::run_options run_options_of(const cli::command& command) {
  knotcurve::run_options run;
  // The build's count replaces the empty default of run_options, so a command without
  // --knot-intervals reads KNOT_INTERVALS + 1 knots and not the whole file.
  run.knot_intervals = KNOT_INTERVALS;
  // The star removes only the outer optional, which says whether the text was valid. The inner one
  // is the value itself: 'all' leaves knot_intervals empty, while '4' sets it to 4 and the run
  // reads 5 knots.
  if (const auto text = command.value("knot-intervals")) run.knot_intervals = *knotcurve::parse_knot_intervals(*text);
  if (const auto text = command.value("input")) run.input = *text;
  if (const auto text = command.value("output")) run.output = *text;
  if (const auto text = command.value("method")) run.method = *knotcurve::parse_method(*text);
  if (const auto text = command.value("boundary")) run.ends = *knotcurve::parse_boundary(*text);
  if (const auto text = command.value("samples")) run.samples = *knotcurve::parse_samples(*text);
  if (const auto text = command.value("grid")) run.grid = *knotcurve::parse_grid(*text);
  // An empty name stands for the grid of samples, so the field stays empty unless the option is
  // given; check_file_name refuses an empty text, which would look the same as no option.
  if (const auto text = command.value("at")) run.at = *text;
  if (const auto text = command.value("outside")) run.outside = *knotcurve::parse_outside(*text);
  run.derivatives = command.has("derivatives");
  run.integral = command.has("integral");
  if (const auto text = command.value("used-knots")) run.used_knots = *text;
  // No star here: the field is itself an optional, empty when the option is absent, and
  // reads_a_table tests it for that.
  if (const auto text = command.value("columns")) run.columns = knotcurve::parse_columns(*text);
  if (const auto text = command.value("skip-lines")) run.skip_lines = *knotcurve::parse_skip_lines(*text);
  if (const auto text = command.value("comments")) run.comments = *text;
  run.sort = command.has("sort");
  if (const auto text = command.value("threads")) run.threads = *knotcurve::parse_threads(*text);
  return run;
}

// Options that contradict each other are the run's to judge, as they are for a caller of
// the library; on the command line they are a usage error.
std::string conflict_of(const cli::command& given) { return knotcurve::options_conflict(run_options_of(given)); }

// conflict_of builds a whole run from the command, so it may be called only once the rows' checks
// have accepted the values; a refused text would leave it an empty optional to dereference.
const cli::tool_description tool{"knotcurve",
                                 "[OPTION]...",
                                 "Reads the knots of a curve from the records of 'cd.data' in the current\n"
                                 "directory (abscissa, a number that is read and not used, ordinate; a record may\n"
                                 "span lines), fits a curve through them (the natural cubic spline unless told\n"
                                 "otherwise) and writes it at 9999 abscissae to 'pq.data', one record each (the\n"
                                 "abscissa and the curve there, then the derivatives and the integral when asked\n"
                                 "for), replacing its content.\n"
                                 "\n"
                                 "On a terminal, standard error says when the file holds more knots than a run\n"
                                 "read.\n",
                                 options,
                                 "Exit status: 0 after a normal run, 2 after a failure or a usage error; with\n"
                                 "--check 0 when a run would write every output, 1 when it found problems (one\n"
                                 "naming 'a run fails' exactly when a run would end with status 2).\n"
                                 "See knotcurve(1) and textrec(5).\n",
                                 conflict_of};

}  // namespace

// A failing run ends the process inside run_knotcurve, so what returns from here is the status of
// a settled command, the check's result, or 0 after a complete run.
int main(int argc, char** argv) {
  textrec::adopt_process_policies();
  const cli::command command = cli::parse_command_line(tool, cli::arguments_after_name(argc, argv));
  // A status here ends the program before any run is built from the command.
  if (const std::optional<int> status = cli::settle(tool, command)) return *status;
  const knotcurve::run_options run = run_options_of(command);
  // Branches off before the run, so a check never reaches the code that writes; its result, 0 or
  // 1, is the exit status.
  if (command.has("check")) return knotcurve::check_inputs(run);
  // Has to come before the run, because the curve is written inside run_knotcurve and a later
  // setting would miss its records.
  if (command.has("output-blocks")) textrec::set_output_handover(textrec::output_handover::blocks);
  // The file comes back still open at the place where the run stopped reading. knots_after_run
  // counts on from there, so nothing may read from it or close it in between.
  textrec::text_file knots = knotcurve::run_knotcurve(run);
  // With standard error redirected, the rest of the input stays unread and no notice is given.
  if (::isatty(STDERR_FILENO) == 1) {
    // The notice follows the whole curve, in blocks too: a terminal on both outputs
    // shows it after the last record.
    textrec::close_text_file(textrec::standard_output());
    // Looked for only when a person is watching: it reads the rest of the input.
    const knotcurve::unread_knots rest = knotcurve::knots_after_run(run, knots);
    // A count above 0 also shows that knot_intervals holds a value, because knots_after_run finds
    // nothing for a run that reads every knot; the dereference below relies on this. The sum is
    // taken in 64 bits: 2147483647 intervals need 2147483648 knots, one more than a 32-bit int
    // holds.
    if (rest.count > 0) {
      cli::write_to_standard_error("knotcurve: '" + run.input + "' holds " + std::to_string(rest.count) + " more " +
                                   (rest.count == 1 ? "knot" : "knots") + " than the " +
                                   std::to_string(static_cast<std::int64_t>(*run.knot_intervals) + 1) +
                                   " this run read, the first at line " + std::to_string(rest.first_line) + "; '" +
                                   cli::check_command(tool.name, command) + "' lists them");
    }
  }
  // The status is the same with or without the notice: unread knots are reported, not treated as a
  // failure.
  return 0;
}
