// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <string>

#include "cli/command_line.h"
#include "cli/problem_report.h"
#include "polydisperse/input_check.h"
#include "polydisperse/progress_line.h"
#include "polydisperse/wavelength_tables.h"
#include "textrec/fatal.h"
#include "textrec/text_file.h"

namespace {

// Parses the command line and then either hands over to the check or does a run, which may end
// with a one-line notice about its rows. cli::settle comes first and may end the program; --check
// is tested next, so --output-blocks has no effect beside it. For a run, two terminal questions
// are kept apart: a terminal on standard error decides whether rows are counted, while
// progress_wanted also looks at standard output before a line is drawn. The tally the run returns
// feeds rows_notice, and main returns 0 whatever it holds.
const cli::option options[] = {
    {"check", '\0', "",
     "read the inputs as a run would, create and write nothing, and list every problem "
     "on standard error (exit status 0 clean, 1 problems, 2 usage error)"},
    {"output-blocks", '\0', "",
     "hand the output to a pipe, FIFO, terminal or device in blocks of whole records, as to a file, rather "
     "than record by record: far fewer system calls, and a reader sees the records a block at a time"},
    {"strict", '\0', "",
     "end the run at the first particle row that cannot be read whole (a bad value, "
     "the end of the table) or is not one line of seven values"},
};

const cli::tool_description tool{"polydisperse", "[OPTION]...",
                                 "Reads, in the current directory, the run header 'wavein.dat' (a record of two\n"
                                 "reals, then the wavelength count), the structure header 'DATA.IN' (a real, then\n"
                                 "the row count), one wavelength a record from 'WAVE.DAT' and particle rows,\n"
                                 "records of seven reals, from 'ml.usrstruct'; each is created empty when\n"
                                 "missing. For wavelength i it writes the table '<i>struct.dat' (size parameter\n"
                                 "6.284 * size / wavelength, then the six other values) and echoes the wavelength\n"
                                 "and the table to standard output.\n"
                                 "\n"
                                 "A particle row that cannot be read whole keeps its earlier values for what was\n"
                                 "not read. On a terminal, standard error shows a progress line while standard\n"
                                 "output goes elsewhere, and a run that kept earlier values ends with a line\n"
                                 "saying so.\n",
                                 options,
                                 "Exit status: 0 after a normal run, 2 after a failure or a usage error; with\n"
                                 "--check 0 when the inputs are clean, 1 when it found problems (a run fails\n"
                                 "when one says so), 2 after a usage error.\n"
                                 "See polydisperse(1) and textrec(5).\n"};

// The line a person watching standard error gets after a run that met rows it could not
// read whole; `check` is the command that lists them.
std::string rows_notice(const polydisperse::row_tally& tally, const std::string& check) {
  // Joins number and noun: 1 gives "1 row", while 0 and 2 give "0 rows" and "2 rows".
  const auto rows = [](std::int64_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); };
  std::string text = "polydisperse: ";
  const std::string table = std::string(" of '") + polydisperse::particle_table_name + "'";
  const std::string irregular = " not one line of seven values";
  if (tally.kept_earlier > 0) {
    text += rows(tally.kept_earlier) + table + " kept earlier values, the first " +
            (tally.first_kept_at_end ? "at the table's end after line " : "at line ") +
            std::to_string(tally.first_kept_line);
    if (tally.irregular > 0)
      text += ", and " + rows(tally.irregular) + (tally.irregular == 1 ? " was" : " were") + irregular;
  } else {
    // Reached with irregular above 0, because main asks for a notice only when one of the two
    // counts is; with both at 0 it would read "0 rows".
    text += rows(tally.irregular) + table + (tally.irregular == 1 ? " was" : " were") + irregular +
            ", the first at line " + std::to_string(tally.first_irregular_line);
  }
  return text + "; '" + check + "' lists them";
}

}  // namespace

int main(int argc, char** argv) {
  textrec::adopt_process_policies();
  const cli::command command = cli::parse_command_line(tool, cli::arguments_after_name(argc, argv));
  // The test is whether a status is present, not what it is: a status of 0 ends the program here
  // too.
  if (const std::optional<int> status = cli::settle(tool, command)) return *status;
  if (command.has("check")) return polydisperse::check_inputs(command.has("strict"));
  if (command.has("output-blocks")) textrec::set_output_handover(textrec::output_handover::blocks);

  // Counting the rows costs a little per row, so a run does it only for a person.
  const bool watched = ::isatty(STDERR_FILENO) == 1;
  // --strict is asked first, so a strict run refuses bad rows on a terminal as well, instead of
  // counting them.
  const polydisperse::row_rule rule = command.has("strict") ? polydisperse::row_rule::refuse
                                      : watched             ? polydisperse::row_rule::count
                                                            : polydisperse::row_rule::ride_over;
  polydisperse::row_tally tally;
  // With both streams on one terminal no line is drawn, yet `watched` is true, so such a run still
  // counts its rows and can end with the notice.
  if (!polydisperse::progress_wanted(STDOUT_FILENO, STDERR_FILENO)) {
    tally = polydisperse::run_polydisperse(rule);
  } else {
    using clock = polydisperse::progress_line::clock;
    polydisperse::progress_line line(STDERR_FILENO, clock::now());
    // The run may call back as often as it likes, since update() drops calls that come under 100
    // ms after the last drawing. `line` is held by reference and outlives the call.
    tally = polydisperse::run_polydisperse(
        rule, [&line](const polydisperse::run_progress& state) { line.update(state, clock::now()); });
    // Has to come before the notice below: it wipes the line and unregisters the clearer that
    // update() installed.
    line.finish();
  }
  if (tally.kept_earlier > 0 || tally.irregular > 0) {
    cli::write_to_standard_error(rows_notice(tally, cli::check_command(tool.name, command)));
  }
  return 0;
}
