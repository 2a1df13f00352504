// SPDX-License-Identifier: MIT
// knotcurve --check against the run it describes. The property: the check exits 1
// naming "a run fails" exactly when the run exits 2, and exits 0 only when the run writes
// every output with status 0; neither changes an input, the check creates nothing, and a
// run that ends with status 0 wrote no value that is not finite unless --outside=nan put
// it there. Shown on a table of faults, each with what the run leaves behind and the
// check's words, and on random knot and abscissa files (the fuzz corpus of the reader
// among them) under random options.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::child_result;
using testsupport::scratch_dir;

// The alarm is set before the program starts and stays pending across exec, so a knotcurve that
// hangs is ended by SIGALRM after 60 seconds. The signal checks of the property then report it,
// and the suite does not stall.
child_result knotcurve(const scratch_dir& dir, const std::vector<std::string>& arguments) {
  return testsupport::run_program(
      KNOTCURVE_PROGRAM, dir.path(), [] { ::alarm(60); }, arguments);
}

// Whether every field of the written records is finite: a NaN or an infinity is
// written as a word.
bool every_value_finite(const std::string& records) {
  // The search is for substrings and minds the case: "-Infinity" is caught through "Infinity",
  // while a lower-case "nan" or "inf" would pass. It suits only text in the spelling that the
  // program writes, not the input files here, which spell these values in other ways.
  return records.find("NaN") == std::string::npos && records.find("Infinity") == std::string::npos;
}

// Both results with three snapshots of the directory, each mapping a file's name to its content.
// Comparing neighbouring snapshots tells which of the two commands touched a file.
struct both_ways {
  child_result run;
  child_result check;
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> after_check;
  std::map<std::string, std::string> after_run;
};

// The check first (which must change nothing), then the run, in the same directory.
both_ways run_both(const scratch_dir& dir, const std::vector<std::string>& arguments) {
  both_ways result;
  result.before = dir.regular_files();
  // A copy, so that --check does not reach the run below.
  std::vector<std::string> checking = arguments;
  checking.emplace_back("--check");
  result.check = knotcurve(dir, checking);
  // Taken before the run starts. Any later and the run's outputs would be counted as files the
  // check created.
  result.after_check = dir.regular_files();
  result.run = knotcurve(dir, arguments);
  result.after_run = dir.regular_files();
  return result;
}

// The property, for any inputs and options. `outputs` are the files the run writes.
void expect_check_says_what_the_run_does(const both_ways& r, const std::vector<std::string>& outputs,
                                         bool nan_allowed) {
  // A signal other than 0 means a crash or the 60-second alarm. The exit statuses compared below
  // mean something only for a program that ended by itself.
  EXPECT_EQ(r.check.signal, 0);
  EXPECT_EQ(r.run.signal, 0);
  // Comparing the maps covers names and contents at once, so a file added, removed or altered by
  // the check fails here.
  EXPECT_EQ(r.after_check, r.before) << "--check changed or created a file";
  const bool check_names_a_failure = r.check.err.find("a run fails") != std::string::npos;
  // An equality of two truths, so it fails both when the check misses a failure and when it
  // announces one that does not happen. Status 1 without the words is a mere note and must go with
  // a run that does not exit 2: the drift row of the table has check status 1 and run status 0.
  EXPECT_EQ(r.run.exit_status == 2, r.check.exit_status == 1 && check_names_a_failure)
      << "run " << r.run.exit_status << ": " << r.run.err << "check " << r.check.exit_status << ": " << r.check.err;
  // One direction only: a run may well end with status 0 while the check exits 1 over a note.
  if (r.check.exit_status == 0) {
    EXPECT_EQ(r.run.exit_status, 0) << r.run.err;
  }
  // Closes the gap left by the equality above, which would accept a run that ended with, say,
  // status 1 beside a silent check.
  EXPECT_TRUE(r.run.exit_status == 0 || r.run.exit_status == 2) << r.run.err;
  // What was there before and is not listed in `outputs` counts as an input. A stale pq.data is
  // listed, so it may be overwritten; a deleted input compares as "(gone)" and fails.
  for (const auto& [name, content] : r.before) {
    if (std::find(outputs.begin(), outputs.end(), name) != outputs.end()) continue;
    EXPECT_EQ(r.after_run.count(name) == 1 ? r.after_run.at(name) : std::string("(gone)"), content)
        << "the run changed its input " << name;
  }
  // A refused run promises nothing about its values, so only status 0 is held to this. An output
  // that was not asked for is simply missing from the snapshot and is skipped. Standard output is
  // searched as well.
  if (r.run.exit_status == 0 && !nan_allowed) {
    for (const std::string& output : outputs) {
      if (r.after_run.count(output) == 1) {
        EXPECT_TRUE(every_value_finite(r.after_run.at(output))) << output << " holds a value that is not finite";
      }
    }
    EXPECT_TRUE(every_value_finite(r.run.out));
  }
}

// One fault with its expected outcome. The messages are matched as substrings, except that an
// empty run_message demands an empty standard error. An empty pq_after leaves pq.data unexamined.
// A row saying "(unchanged)" must supply pq.data in `files`, since the test looks its content up
// there with at(), which throws when it is absent.
struct fault_row {
  std::string name;
  std::map<std::string, std::string> files;
  std::vector<std::string> arguments;
  int run_status;
  std::string run_message;  // on the run's standard error ("" for none)
  std::string pq_after;     // pq.data after the run; "(unchanged)" for as before, "(absent)"
  int check_status;
  std::string check_message;  // on the check's standard error
};

// Stands for the result of a former run. It is not a curve record, so a run that truncates or
// rewrites pq.data before failing cannot leave the same text behind.
const std::string earlier_curve = "an earlier curve\n";
// A knot is three values, the abscissa first and the ordinate last, so these are the knots (0, 0),
// (1, 1) and (2, 0), which fit without complaint. Rows use them when the fault lies in the options
// or in another file.
const std::string three_knots = "0 0 0\n1 0 1\n2 0 0\n";

// Single precision ends near 3.4e38, which decides several rows. -1e39 is already infinite when
// read. 3e38 is finite, but rising to it over a width of 1e-30 overflows the second derivative.
// The ordinate 1e34 gives a finite curve, yet divided by the width from 2 to 2.00001, about 1e-5,
// it becomes about 1e39 and overflows in the value formula.
std::vector<fault_row> fault_rows() {
  // Some rows depend on a contrast. The knots at 1000 and 1001 appear twice, with --grid=exact and
  // without, and only the latter earns a note. With a NaN at knot 2 and a step back at knot 3, the
  // failure named first is knot 3, because that is where the run stops. In the rows with trailing
  // blanks the file "k " holds no knots, so status 0 shows that "k" was the one opened.
  return {
      {"a value read as minus infinity is refused, not taken for a knot at 0",
       {{"cd.data", "-Inf,0,0\n1 0 1\n2 0 2\n3 0 1\n4 0 0\n"}, {"pq.data", earlier_curve}},
       {},
       2,
       "knot 1 of 'cd.data' has an abscissa that is not finite",
       "(unchanged)",
       1,
       "cd.data:1: knot 1 of 'cd.data' has an abscissa that is not finite; a run fails here"},
      {"an ordinate beyond the Reals on a line with a comma",
       {{"cd.data", "0 0 0\n1,0,-1e39\n2 0 0\n"}, {"pq.data", earlier_curve}},
       {"--knot-intervals=all"},
       2,
       "knot 2 of 'cd.data' has an ordinate that is not finite",
       "(unchanged)",
       1,
       "cd.data:2: knot 2 of 'cd.data' has an ordinate that is not finite; a run fails here"},
      {"a fit that overflows",
       {{"cd.data", "0 0 0\n1e-30 0 3e38\n1 0 0\n"}, {"pq.data", earlier_curve}},
       {"--knot-intervals=all"},
       2,
       "overflow single precision",
       "(unchanged)",
       1,
       "overflow single precision: the curve's second derivative at knot 2 is not finite; a run fails here"},
      {"a finite curve that the natural spline's value formula overflows",
       {{"cd.data", "0 0 0\n1 0 0\n2 0 1e34\n2.00001 0 1e34\n"}, {"pq.data", earlier_curve}},
       {"--knot-intervals=all"},
       2,
       "knots 3 to 4 of 'cd.data' overflow single precision: the natural spline's value formula",
       "(unchanged)",
       1,
       "cd.data:3: knots 3 to 4 of 'cd.data' overflow single precision: the natural spline's value formula, which "
       "divides their ordinates by the interval's width, leaves the reals there; a run fails here"},
      {"--output names the input",
       {{"cd.data", three_knots}},
       {"--knot-intervals=all", "--output=cd.data"},
       2,
       "'cd.data' is the same file as 'cd.data', which this run reads",
       "(absent)",
       1,
       "cd.data: 'cd.data' is the same file as 'cd.data', which this run reads; a run fails here"},
      {"--used-knots names the input",
       {{"cd.data", three_knots}, {"pq.data", earlier_curve}},
       {"--knot-intervals=all", "--used-knots=cd.data"},
       2,
       "'cd.data' is the same file as 'cd.data', which this run reads",
       "(unchanged)",
       1,
       "'cd.data' is the same file as 'cd.data', which this run reads; a run fails here"},
      {"--used-knots and --output name one file",
       {{"cd.data", three_knots}},
       {"--knot-intervals=all", "--output=out.data", "--used-knots=out.data"},
       2,
       "'out.data' is the same file as 'out.data', which this run writes",
       "(absent)",
       1,
       "'out.data' is the same file as 'out.data', which this run writes; a run fails here"},
      {"an output directory that is not there",
       {{"cd.data", three_knots}},
       {"--knot-intervals=all", "--output=nowhere/pq.data"},
       2,
       "nowhere/pq.data: cannot open or create: No such file or directory",
       "(absent)",
       1,
       "nowhere/pq.data: cannot open or create: No such file or directory; a run fails here"},
      {"a last knot cut short by null values",
       {{"cd.data", "0 0 0\n1 0 1\n2 0 0\n,,\n"}, {"pq.data", earlier_curve}},
       {"--knot-intervals=all"},
       2,
       "cd.data:4: end of file before item 3 of the record: the file ends inside knot 4",
       "(unchanged)",
       1,
       "cd.data:4: end of file before item 3 of the record: the file ends inside knot 4; a run fails here"},
      {"under --grid=exact no drift is reported",
       {{"cd.data", "1000 0 0\n1001 0 1\n"}},
       {"--knot-intervals=all", "--grid=exact"},
       0,
       "",
       "",
       0,
       "knotcurve: no problems in cd.data\n"},
      {"the running grid's drift is a note, not a failure",
       {{"cd.data", "1000 0 0\n1001 0 1\n"}},
       {"--knot-intervals=all"},
       0,
       "",
       "",
       1,
       "samples of 9999 lie at or past the last knot"},
      {"with several bad knots the first is where the run fails",
       {{"cd.data", "0 0 0\n1 0 nan\n0.5 0 1\n3 0 0\n"}, {"pq.data", earlier_curve}},
       {"--knot-intervals=all"},
       2,
       "knot 3 of 'cd.data' does not lie to the right of the knot before it",
       "(unchanged)",
       1,
       "cd.data:3: knot 3 of 'cd.data' does not lie to the right of the knot before it; a run fails here\n"
       "knotcurve: cd.data:2: knot 2 of 'cd.data' has an ordinate that is not finite; a run refuses this too\n"},
      {"decimal commas in --at are named",
       {{"cd.data", three_knots}, {"at.data", "0,5\n1,5\n2,5\n"}},
       {"--knot-intervals=all", "--at=at.data"},
       0,
       "",
       "",
       1,
       "at.data:1: more values on the line than the one of abscissa 1 (a decimal comma splits a number in two)"},
      {"an empty file of abscissae leaves no stale curve with status 0",
       {{"cd.data", three_knots}, {"at.data", ""}, {"pq.data", "OLD\n"}},
       {"--knot-intervals=all", "--at=at.data"},
       2,
       "'at.data' holds no abscissa",
       "(unchanged)",
       1,
       "at.data: 'at.data' holds no abscissa"},
      {"--at=/dev/null likewise",
       {{"cd.data", three_knots}, {"pq.data", "OLD\n"}},
       {"--knot-intervals=all", "--at=/dev/null"},
       2,
       "'/dev/null' holds no abscissa",
       "(unchanged)",
       1,
       "'/dev/null' holds no abscissa"},
      {"an endless input stops the check where it stops the run",
       {},
       {"--input=/dev/zero"},
       2,
       "/dev/zero:1: value longer than 1048576 characters",
       "",
       1,
       "/dev/zero:1: value longer than 1048576 characters"},
      {"a name with trailing blanks is read as the library opens it, by the run and the check alike",
       {{"k", three_knots}, {"k ", "not knots\n"}},
       {"--knot-intervals=all", "--input=k "},
       0,
       "",
       "",
       0,
       "knotcurve: no problems in k \n"},
      {"the same for a table",
       {{"k", three_knots}, {"k ", "not knots\n"}},
       {"--knot-intervals=all", "--input=k ", "--comments=#"},
       0,
       "",
       "",
       0,
       "knotcurve: no problems in k \n"},
      {"a table's decimal commas: the run stops at the first, the check lists each",
       {{"cd.data", "0 0,5\n1 1,5\n2 4\n"}, {"pq.data", earlier_curve}},
       {"--knot-intervals=all", "--columns=1,2"},
       2,
       "cd.data:1: a decimal comma in '0,5'",
       "(unchanged)",
       1,
       "cd.data:2: a decimal comma in '1,5': the line separates its values by blanks, and the comma would split "
       "this one in two; a run refuses this too"},
      {"a table's header read as a knot",
       {{"cd.data", "x,y\n0,0\n1,2\n"}, {"pq.data", earlier_curve}},
       {"--knot-intervals=all", "--columns=1,2"},
       2,
       "cd.data:1: bad real number 'x' in column 1",
       "(unchanged)",
       1,
       "cd.data:1: bad real number 'x' in column 1; a run fails here"},
      {"a table's duplicates under --sort",
       {{"cd.data", "2,4\n1,2\n0,0\n1,3\n"}, {"pq.data", earlier_curve}},
       {"--knot-intervals=all", "--columns=1,2", "--sort"},
       2,
       "cd.data:4: the knots at lines 2 and 4 have the same abscissa, 1.00000000",
       "(unchanged)",
       1,
       "cd.data:4: the knots at lines 2 and 4 have the same abscissa, 1.00000000; if their inputs differ, rounding to single precision merged them, and --precision=double keeps them apart; a run fails here"},
      {"a table's abscissa that no sort can place",
       {{"cd.data", "1,0\ninf,1\n2,2\n"}, {"pq.data", earlier_curve}},
       {"--knot-intervals=all", "--columns=1,2", "--sort"},
       2,
       "cd.data:2: knot 2 has an abscissa that is not finite",
       "(unchanged)",
       1,
       "cd.data:2: knot 2 has an abscissa that is not finite; a run fails here"},
      {"a table of fewer rows than --knot-intervals asks",
       {{"cd.data", "# t,v\n0,0\n1,2\n"}, {"pq.data", earlier_curve}},
       {"--knot-intervals=3", "--columns=1,2", "--comments=#"},
       2,
       "cd.data: read 2 knots, this run needs 4 (3 intervals)",
       "(unchanged)",
       1,
       "cd.data: read 2 knots, this run needs 4 (3 intervals)"},
      {"a clean table: a header, a comment, a text column, unsorted",
       {{"cd.data", "time;sample;volts\n2;b;4\n# pause\n0;a;0\n1;c;2\n"}},
       {"--knot-intervals=all", "--columns=1,3", "--skip-lines=1", "--comments=#", "--sort"},
       0,
       "",
       "",
       0,
       "knotcurve: no problems in cd.data\n"},
      {"a missing input",
       {{"pq.data", earlier_curve}},
       {},
       2,
       "cd.data: cannot open for reading: No such file or directory",
       "(unchanged)",
       1,
       "cd.data: cannot open for reading: No such file or directory; a run fails here"},
  };
}

// The parameter is an index into fault_rows(), so the test names carry numbers, and a row inserted
// in the middle renumbers those after it. These tests are listed under Faults/CheckAgreesWithRun,
// which keeps them apart from the plain tests of the same suite name below.
class CheckAgreesWithRun : public testing::TestWithParam<std::size_t> {};

TEST_P(CheckAgreesWithRun, OnTheFaultTable) {
  // A copy on purpose: fault_rows() returns a temporary vector, and a reference into it would
  // dangle after this statement.
  const fault_row row = fault_rows()[GetParam()];
  SCOPED_TRACE(row.name);
  scratch_dir dir;
  for (const auto& [name, content] : row.files) dir.write(name, content);
  const both_ways r = run_both(dir, row.arguments);
  // The outputs are the same for each row, whatever its arguments. Where --output or --used-knots
  // names cd.data, that file therefore still counts as an input and must keep its content. No row
  // passes --outside=nan, hence false.
  expect_check_says_what_the_run_does(r, {"pq.data", "out.data"}, false);
  EXPECT_EQ(r.run.exit_status, row.run_status) << r.run.err;
  // find("") succeeds on any text, so a row that expects silence needs a comparison of its own.
  if (row.run_message.empty()) {
    EXPECT_EQ(r.run.err, "");
  } else {
    EXPECT_NE(r.run.err.find(row.run_message), std::string::npos) << r.run.err;
  }
  // The row's own text is the reference, as some rows start from "OLD" and not from earlier_curve.
  if (row.pq_after == "(unchanged)") {
    EXPECT_EQ(dir.read("pq.data"), row.files.at("pq.data"));
  } else if (row.pq_after == "(absent)") {
    EXPECT_FALSE(dir.exists("pq.data"));
  }
  EXPECT_EQ(r.check.exit_status, row.check_status) << r.check.err;
  // The check's clean verdict is looked for on standard error too, so rows with status 0 also have
  // words to match.
  EXPECT_NE(r.check.err.find(row.check_message), std::string::npos) << r.check.err;
}

// The end of the range is excluded and taken from the table itself, so a new row is run without a
// change here.
INSTANTIATE_TEST_SUITE_P(Faults, CheckAgreesWithRun, testing::Range<std::size_t>(0, fault_rows().size()));

// A random knot file: mostly plain lines, with separators, null values, repeats,
// decimal commas, values that are not finite or overflow a fit, a record cut short.
std::string random_knots(std::mt19937& random) {
  // All choices draw from the one generator handed in. Adding, removing or reordering a draw
  // changes the rest of this file and the rounds after it.
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> count(2, 8);
  static const char* const odd[] = {"nan", "-inf", "1e39", "1e-30", "3e38", ",", ",,", "2*1", "/", "1,5", "x"};
  std::string text;
  const int knots = count(random);
  float x = 0.0f;
  for (int k = 0; k < knots; ++k) {
    // Normally a step of 1, 2 or 3. The tiny step is lost in a float as soon as x is 1 or more,
    // and at x = 0 std::to_string prints it as 0.000000, so what it yields in the file is a
    // repeated abscissa.
    x += percent(random) < 10 ? 1e-30f : static_cast<float>(1 + percent(random) % 3);
    // Combined with the step just made, the net move is -1, 0 or 1 for steps of 1, 2 and 3: a knot
    // out of order, a repeat, or one still in order.
    if (percent(random) < 8) x -= 2.0f;  // out of order
    // The ordinate is a whole number from -3 to 3, small enough that an overflow has to come from
    // one of the odd values.
    const std::string values[] = {std::to_string(x), "0", std::to_string(percent(random) % 7 - 3)};
    for (int v = 0; v < 3; ++v) {
      if (v > 0) text += percent(random) < 85 ? " " : ",";
      // Any of the three fields can be replaced. An entry such as "," or "1,5" also changes how
      // many values the line holds, so the fields after it can shift into other places of the
      // record.
      text += percent(random) < 6 ? odd[static_cast<std::size_t>(percent(random)) % std::size(odd)] : values[v];
    }
    text += "\n";
  }
  // x + 1 lies to the right of the last abscissa generated, so this record lacks its third value
  // but is not out of order as well.
  if (percent(random) < 10) text += std::to_string(x + 1) + " 0\n";  // cut short
  return text;
}

std::string random_abscissae(std::mt19937& random) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::string text;
  // From 0 to 5 lines. About one file in six is empty, the case in which the run refuses --at for
  // holding no abscissa.
  const int count = percent(random) % 6;
  for (int i = 0; i < count; ++i) {
    // Whole numbers from -2 to 9, which ordinarily put some abscissae to the left of the first
    // knot and so bring the --outside rule into play. The suffix ",5" makes a decimal comma.
    text += percent(random) < 8 ? "nan" : std::to_string(percent(random) % 12 - 2) + (percent(random) < 8 ? ",5" : "");
    text += "\n";
  }
  return text;
}

// Also tells the caller, through nan_allowed, whether the drawn options permit NaN in the output.
// With with_at set, the caller must have written at.data.
std::vector<std::string> random_options(std::mt19937& random, bool with_at, bool& nan_allowed) {
  std::uniform_int_distribution<int> percent(0, 99);
  static const char* const methods[] = {"--method=spline", "--method=pchip", "--method=steffen", "--method=makima"};
  static const char* const outside[] = {"--outside=extend", "--outside=hold", "--outside=nan", "--outside=error"};
  // Three intervals need four knots, so the fixed count makes a run fail on the shorter random
  // files, while "all" takes what is there.
  std::vector<std::string> options{percent(random) < 70 ? "--knot-intervals=all" : "--knot-intervals=3",
                                   methods[percent(random) % 4]};
  const std::string rule = outside[percent(random) % 4];
  options.push_back(rule);
  // Assigned on each call, so a value left from an earlier round cannot loosen the check for
  // finite values.
  nan_allowed = rule == "--outside=nan";
  if (percent(random) < 40) options.emplace_back("--derivatives");
  if (percent(random) < 30) options.emplace_back("--integral");
  // --at and --samples are alternatives here: --samples, from 1 to 100, is drawn only when no file
  // of abscissae is given.
  if (with_at) {
    options.emplace_back("--at=at.data");
  } else if (percent(random) < 30) {
    options.emplace_back("--samples=" + std::to_string(1 + percent(random)));
  }
  // The random tests list used.data among the outputs because of this option; without that, a new
  // target here would go unsearched for values that are not finite.
  if (percent(random) < 20) options.emplace_back("--used-knots=used.data");
  return options;
}

TEST(CheckAgreesWithRun, OnRandomInputs) {
  // The fixed seed makes a failing round come back on the next run. The engine's sequence is set
  // by the standard but the distributions' is not, so another standard library may produce other
  // files from the same seed.
  std::mt19937 random(1919);
  for (int round = 0; round < 150; ++round) {
    scratch_dir dir;
    dir.write("cd.data", random_knots(random));
    // Every third round has abscissae and every fourth an earlier curve. As 3 and 4 share no
    // factor, all four combinations occur: both in round 0, the curve alone in round 4, the
    // abscissae alone in round 3, neither in round 1.
    const bool with_at = round % 3 == 0;
    if (with_at) dir.write("at.data", random_abscissae(random));
    if (round % 4 == 0) dir.write("pq.data", earlier_curve);
    bool nan_allowed = false;
    const std::vector<std::string> options = random_options(random, with_at, nan_allowed);
    std::string shown;
    for (const std::string& o : options) shown += o + " ";
    // The trace carries the options and the whole knot file, because the scratch directory is made
    // anew for each round.
    SCOPED_TRACE("round " + std::to_string(round) + ": " + shown + "on\n" + dir.read("cd.data"));
    const both_ways r = run_both(dir, options);
    expect_check_says_what_the_run_does(r, {"pq.data", "used.data"}, nan_allowed);
    // The shared property passes over pq.data, since it is an output, so a refused run's duty to
    // leave the old curve whole is tested here. It applies only to rounds that began with one.
    if (r.run.exit_status == 2 && r.before.count("pq.data") == 1) {
      EXPECT_EQ(dir.read("pq.data"), earlier_curve) << "a refused run cut its output";
    }
  }
}

// A random table as people keep one: maybe a header and comments, a text column,
// separators of every kind, rows out of order or repeated, and now and then a decimal
// comma, a bad or missing value, a repeat, a slash or a value that is not finite.
std::string random_table(std::mt19937& random, bool header, bool comments) {
  std::uniform_int_distribution<int> percent(0, 99);
  static const char* const separators[] = {",", ";", " ", "\t", " , "};
  static const char* const odd[] = {"nan", "inf", "1e39", "1,5", "x", "", "2*1", "/", "3*", "0*1"};
  // Drawn once and kept for the whole table, header and short row included.
  const std::string separator = separators[percent(random) % 5];
  // Appended, not "t" + a string, which GCC 12 warns of wrongly (-Wrestrict).
  std::string text;
  if (header) text.append("t").append(separator).append("name").append(separator).append("v\n");
  const int rows = 2 + percent(random) % 7;
  for (int r = 0; r < rows; ++r) {
    if (comments && percent(random) < 15) text += "# note\n";
    // Usually the row number, which is sorted and unique. Otherwise 0 to 3: a 2 drawn in row 5 is
    // out of order and normally repeats the abscissa of row 2.
    const int x = percent(random) < 20 ? percent(random) % 4 : r;  // out of order or repeated
    const std::string values[] = {std::to_string(x), std::string("s").append(std::to_string(r)),
                                  std::to_string(percent(random) % 9 - 4)};
    // Column 2 is text such as "s0" and is left alone: v != 1 is tested first, so that column does
    // not even use up a draw. Odd values land only in the two numeric columns.
    for (int v = 0; v < 3; ++v) {
      if (v > 0) text += separator;
      text +=
          v != 1 && percent(random) < 5 ? odd[static_cast<std::size_t>(percent(random)) % std::size(odd)] : values[v];
    }
    text += "\n";
  }
  // With a comma as separator this is "9,s", which has no column 3 for --columns to pick.
  if (percent(random) < 8) text.append("9").append(separator).append("s\n");  // a row short of a column
  return text;
}

TEST(CheckAgreesWithRun, OnRandomTables) {
  std::mt19937 random(2222);
  for (int round = 0; round < 120; ++round) {
    std::uniform_int_distribution<int> percent(0, 99);
    const bool header = percent(random) < 50;
    const bool comments = percent(random) < 40;
    scratch_dir dir;
    dir.write("cd.data", random_table(random, header, comments));
    if (round % 4 == 0) dir.write("pq.data", earlier_curve);
    bool nan_allowed = false;
    // No --at for tables, so no at.data has to be written and the curve's abscissae come from the
    // other options.
    std::vector<std::string> options = random_options(random, false, nan_allowed);
    // 1,3 picks the two numeric columns. 2,3 takes the text column for the abscissa, where "s0" is
    // no number.
    options.emplace_back(percent(random) < 85 ? "--columns=1,3" : "--columns=2,3");
    // A table with a header or comments gets the matching option in each case, so these alone do
    // not make it fail. The option is now and then given without need too, and --skip-lines=1 then
    // drops a row of data.
    if (header || percent(random) < 10) options.emplace_back("--skip-lines=1");
    if (comments || percent(random) < 10) options.emplace_back("--comments=#");
    if (percent(random) < 60) options.emplace_back("--sort");
    std::string shown;
    for (const std::string& o : options) shown += o + " ";
    SCOPED_TRACE("round " + std::to_string(round) + ": " + shown + "on\n" + dir.read("cd.data"));
    const both_ways r = run_both(dir, options);
    expect_check_says_what_the_run_does(r, {"pq.data", "used.data"}, nan_allowed);
    if (r.run.exit_status == 2 && r.before.count("pq.data") == 1) {
      EXPECT_EQ(dir.read("pq.data"), earlier_curve) << "a refused run cut its output";
    }
  }
}

TEST(CheckAgreesWithRun, OnTheReadersFuzzCorpus) {
  // The order of a directory listing is unspecified, so each entry gets a scratch directory of its
  // own and the trace names the file.
  for (const auto& entry : fs::directory_iterator(FUZZ_CORPUS_DIR)) {
    SCOPED_TRACE(entry.path().filename().string());
    scratch_dir dir;
    // Read in binary and written on as it is, whatever bytes it holds. For an empty file the
    // insertion below sets the stream's fail bit, but str() still gives "" and an empty cd.data is
    // tested.
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    dir.write("cd.data", content.str());
    // Both rounds share the directory, so the second may find the pq.data of the first. Being
    // listed as an output, it may then be replaced.
    for (const char* intervals : {"--knot-intervals=all", "--knot-intervals=2"}) {
      const both_ways r = run_both(dir, {intervals});
      expect_check_says_what_the_run_does(r, {"pq.data"}, false);
    }
  }
}

}  // namespace
