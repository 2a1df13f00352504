// SPDX-License-Identifier: MIT
// Imperfect inputs, each run three ways: as a plain run (whose bytes stay those the tools
// have always written), with --check and, for polydisperse, with --strict.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

std::string file_content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Every file of a directory with its content.
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  if (!fs::exists(dir)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = file_content(entry.path());
  }
  return files;
}

// Standard error with each location line, which names a source line of the tool, as
// "knotcurve: at ...": the tests pin what went wrong, not where in the code.
std::string without_source_lines(const std::string& err) {
  std::istringstream lines(err);
  std::string result;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(": at ");
    const bool location = at != std::string::npos && line.find(' ') == at + 1;  // "knotcurve: at ..."
    result += (location ? line.substr(0, at) + ": at ..." : line) + "\n";
  }
  return result;
}

struct outcome {
  int status;
  std::string err;  // all of standard error, location lines as "At ..."
};

struct imperfect_case {
  std::string name;  // the directory of inputs and expected outputs under cli/tests/imperfect
  std::string program;
  std::vector<std::string> arguments;
  outcome plain;
  outcome check;
  std::optional<outcome> strict;
};

testsupport::child_result run(const imperfect_case& c, const std::string& dir, const std::string& extra) {
  std::vector<std::string> arguments = c.arguments;
  if (!extra.empty()) arguments.push_back(extra);
  return testsupport::run_in_child(dir, [&] {
    std::vector<char*> argv{const_cast<char*>(c.program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(c.program.c_str(), argv.data());
    ::_exit(127);
  });
}

const std::string pd_summary = "polydisperse: 1 problem in wavein.dat, DATA.IN, WAVE.DAT and ml.usrstruct\n";
const std::string kc_summary = "knotcurve: 1 problem in cd.data\n";

const imperfect_case cases[] = {
    // Clean inputs, for contrast.
    {"pd-clean",
     POLYDISPERSE_PROGRAM,
     {},
     {0, ""},
     {0, "polydisperse: no problems in wavein.dat, DATA.IN, WAVE.DAT and ml.usrstruct\n"},
     outcome{0, ""}},
    {"kc-clean", KNOTCURVE_PROGRAM, {}, {0, ""}, {0, "knotcurve: no problems in cd.data\n"}, std::nullopt},
    // A typo: the letter O for a zero. The row keeps its earlier values from there on.
    {"pd-typo",
     POLYDISPERSE_PROGRAM,
     {},
     {0, ""},
     {1,
      "polydisperse: ml.usrstruct:2: bad real number 'O.5' in item 2 of the record; row 2 of wavelength 1 "
      "keeps its earlier values from item 2 on (zeros)\n" +
          pd_summary},
     outcome{2, "polydisperse: at ...\ntextrec: ml.usrstruct:2: bad real number 'O.5' in item 2 of the record\n"}},
    {"kc-typo",
     KNOTCURVE_PROGRAM,
     {},
     {2, "knotcurve: at ...\ntextrec: cd.data:3: bad real number 'O.5' in item 3 of the record\n"},
     {1, "knotcurve: cd.data:3: bad real number 'O.5' in item 3 of the record; a run fails here\n" + kc_summary},
     std::nullopt},
    // A decimal comma: "0,15" is read as two values, and the row's last one is left unread.
    {"pd-decimal-comma",
     POLYDISPERSE_PROGRAM,
     {},
     {0, ""},
     {1,
      "polydisperse: ml.usrstruct:3: row 3 of wavelength 1 leaves values unread on line 3 (a decimal comma "
      "splits a number in two)\n" +
          pd_summary},
     outcome{2,
             "polydisperse: at ...\ntextrec: ml.usrstruct:3: row 3 of wavelength 1 leaves values unread on line 3 (a "
             "decimal comma splits a number in two)\n"}},
    {"kc-decimal-comma",
     KNOTCURVE_PROGRAM,
     {},
     {0, ""},
     {1,
      "knotcurve: cd.data:2: more values on the line than the three of knot 2 (a decimal comma splits a number "
      "in two)\n" +
          kc_summary},
     std::nullopt},
    // A row of six values takes its seventh from the next line, whose rest is lost, and
    // the table then ends one row early.
    {"pd-six-values",
     POLYDISPERSE_PROGRAM,
     {},
     {0, ""},
     {1,
      "polydisperse: ml.usrstruct:4: row 4 of wavelength 1 is read from lines 4 to 5 (line 4 holds fewer than "
      "seven values), and passes over the rest of line 5\n"
      "polydisperse: ml.usrstruct:12: the table ends after 11 of the 12 rows a run reads (3 wavelengths of 4 "
      "rows): 1 row keeps earlier values (zeros where none), in wavelength 3\n"
      "polydisperse: 2 problems in wavein.dat, DATA.IN, WAVE.DAT and ml.usrstruct\n"},
     outcome{2,
             "polydisperse: at ...\ntextrec: ml.usrstruct:4: row 4 of wavelength 1 is read from lines 4 to 5 (line 4 "
             "holds fewer than seven values), and passes over the rest of line 5\n"}},
    // A short table: the last rows of the last wavelength keep the rows of the one before.
    {"pd-short-table",
     POLYDISPERSE_PROGRAM,
     {},
     {0, ""},
     {1,
      "polydisperse: ml.usrstruct:10: the table ends after 10 of the 12 rows a run reads (3 wavelengths of 4 "
      "rows): 2 rows keep earlier values (zeros where none), in wavelength 3\n" +
          pd_summary},
     outcome{2,
             "polydisperse: at ...\ntextrec: ml.usrstruct:10: end of file before item 1 of the record: row 3 "
             "of wavelength 3 is missing\n"}},
    // Rows and knots after those a run reads.
    {"pd-extra-rows",
     POLYDISPERSE_PROGRAM,
     {},
     {0, ""},
     {1, "polydisperse: ml.usrstruct:13: 2 rows after the 12 a run reads; no run reaches them\n" + pd_summary},
     outcome{0, ""}},
    {"kc-extra-knots",
     KNOTCURVE_PROGRAM,
     {},
     {0, ""},
     {1, "knotcurve: cd.data:6: 2 more knots after the 5 a run reads; --knot-intervals=all reads every knot\n" +
             kc_summary},
     std::nullopt},
    // Knots at 1000 and 1001: the running abscissa passes the last knot.
    {"kc-drift",
     KNOTCURVE_PROGRAM,
     {"--knot-intervals=1"},
     {0, ""},
     {1,
      "knotcurve: cd.data: 1808 samples of 9999 lie at or past the last knot (1001.00000): the running abscissa "
      "drifts where the knots lie far from zero against their spread; --grid=exact places each sample "
      "afresh\n" +
          kc_summary},
     std::nullopt},
    {"kc-not-increasing",
     KNOTCURVE_PROGRAM,
     {},
     {2, "knotcurve: at ...\ntextrec: cd.data: knot 4 of 'cd.data' does not lie to the right of the knot before it\n"},
     {1,
      "knotcurve: cd.data:4: knot 4 of 'cd.data' does not lie to the right of the knot before it; a run fails "
      "here\n" +
          kc_summary},
     std::nullopt},
    // A missing input: a run creates polydisperse's empty, --check creates nothing.
    {"pd-missing-file",
     POLYDISPERSE_PROGRAM,
     {},
     {2, "polydisperse: at ...\ntextrec: WAVE.DAT: the file is empty: wavelength 1 of 3 is missing\n"},
     {1, "polydisperse: WAVE.DAT: missing; a run fails at wavelength 1, having created it empty\n" + pd_summary},
     outcome{2, "polydisperse: at ...\ntextrec: WAVE.DAT: the file is empty: wavelength 1 of 3 is missing\n"}},
    {"kc-missing-file",
     KNOTCURVE_PROGRAM,
     {},
     {2, "knotcurve: at ...\ntextrec: cd.data: cannot open for reading: No such file or directory\n"},
     {1, "knotcurve: cd.data: cannot open for reading: No such file or directory; a run fails here\n" + kc_summary},
     std::nullopt},
};

class ImperfectInputs : public ::testing::Test {
 protected:
  // A scratch directory holding the case's inputs.
  static void copy_inputs(const imperfect_case& c, const testsupport::scratch_dir& dir) {
    for (const auto& [name, content] : files_of(fs::path(IMPERFECT_DIR) / c.name)) dir.write(name, content);
  }
};

TEST_F(ImperfectInputs, PlainRunsWriteWhatTheyAlwaysWrote) {
  for (const imperfect_case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::scratch_dir dir;
    copy_inputs(c, dir);
    const auto inputs = files_of(dir.path());
    const testsupport::child_result result = run(c, dir.path(), "");
    EXPECT_EQ(result.exit_status, c.plain.status);
    EXPECT_EQ(without_source_lines(result.err), c.plain.err);
    auto want = inputs;
    for (const auto& [name, content] : files_of(fs::path(IMPERFECT_DIR) / c.name / "expected")) want[name] = content;
    EXPECT_EQ(result.out, want["standard-output.txt"]);
    want.erase("standard-output.txt");
    EXPECT_EQ(files_of(dir.path()), want);
  }
}

TEST_F(ImperfectInputs, CheckListsTheProblemsAndTouchesNothing) {
  for (const imperfect_case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::scratch_dir dir;
    copy_inputs(c, dir);
    const auto before = files_of(dir.path());
    const testsupport::child_result result = run(c, dir.path(), "--check");
    EXPECT_EQ(result.exit_status, c.check.status);
    EXPECT_EQ(result.err, c.check.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(files_of(dir.path()), before);
  }
}

// --strict ends at the first row not read whole, after only whole records.
TEST_F(ImperfectInputs, StrictEndsAtTheFirstRowNotReadWhole) {
  for (const imperfect_case& c : cases) {
    if (!c.strict) continue;
    SCOPED_TRACE(c.name);
    const testsupport::scratch_dir dir;
    copy_inputs(c, dir);
    const testsupport::child_result result = run(c, dir.path(), "--strict");
    EXPECT_EQ(result.exit_status, c.strict->status);
    EXPECT_EQ(without_source_lines(result.err), c.strict->err);
    const auto plain = files_of(fs::path(IMPERFECT_DIR) / c.name / "expected");
    for (const auto& [name, content] : files_of(dir.path())) {
      if (!plain.contains(name)) continue;  // an input
      SCOPED_TRACE(name);
      EXPECT_TRUE(plain.at(name).starts_with(content)) << "the strict run's records are the plain run's";
      EXPECT_TRUE(content.empty() || content.back() == '\n') << "ends on a whole record";
    }
    EXPECT_TRUE(plain.at("standard-output.txt").starts_with(result.out));
    if (c.strict->status == 0) {
      EXPECT_EQ(result.out, plain.at("standard-output.txt"));
    }
  }
}

// An input the system cannot read (here a directory in its place): --check names it as
// the refusal where a run fails, with status 1, having created nothing.
TEST_F(ImperfectInputs, CheckOfAnInputARunCannotReadSaysTheRunFails) {
  struct test_case {
    std::string inputs;
    std::string program;
    std::string unreadable;
    std::string want_err;
    int want_status;
  };
  const test_case unreadable_cases[] = {
      {"kc-clean", KNOTCURVE_PROGRAM, "cd.data",
       "knotcurve: cd.data:1: cannot read: Is a directory; a run fails here\nknotcurve: 1 problem in cd.data\n", 1},
      {"pd-clean", POLYDISPERSE_PROGRAM, "ml.usrstruct",
       "polydisperse: ml.usrstruct: cannot open or create: Is a directory; a run fails here\n" + pd_summary, 1},
      {"pd-clean", POLYDISPERSE_PROGRAM, "DATA.IN",
       "polydisperse: DATA.IN: cannot open or create: Is a directory; a run fails here\n" + pd_summary, 1},
  };
  for (const test_case& c : unreadable_cases) {
    SCOPED_TRACE(c.unreadable);
    const testsupport::scratch_dir dir;
    for (const auto& [name, content] : files_of(fs::path(IMPERFECT_DIR) / c.inputs)) {
      if (name != c.unreadable) dir.write(name, content);
    }
    fs::create_directory(dir / c.unreadable);
    const auto before = files_of(dir.path());
    const imperfect_case run_case{c.inputs, c.program, {}, {}, {}, std::nullopt};
    const testsupport::child_result result = run(run_case, dir.path(), "--check");
    EXPECT_EQ(result.exit_status, c.want_status);
    EXPECT_EQ(result.err, c.want_err);
    EXPECT_EQ(files_of(dir.path()), before);
  }
}

// --check reads as the run with the same options would, and finds what would make that
// run fail (the run itself then fails with status 2) or read less than the file holds.
TEST_F(ImperfectInputs, CheckKnowsTheRunsOptions) {
  struct test_case {
    std::string name;
    std::vector<std::string> arguments;
    int want_status;
    std::string want_err;
    int want_run_status;
  };
  const std::string knots = "0 0 1\n1 0 2\n2 0 1.5\n";
  const std::string abscissae = "0.5\n-1\n1.5\n3\n";
  const test_case option_cases[] = {
      {"a periodic spline needs equal end ordinates",
       {"--knot-intervals=all", "--boundary=periodic"},
       1,
       "knotcurve: cd.data:3: the periodic spline needs equal end ordinates, and knots 1 and 3 of 'cd.data' have "
       "1.00000000 and 1.50000000; a run fails here\nknotcurve: 1 problem in cd.data\n",
       2},
      // Every abscissa outside is listed, where the run stops at the first.
      {"abscissae outside under --outside=error",
       {"--knot-intervals=all", "--at=at.data", "--outside=error"},
       1,
       "knotcurve: at.data:2: abscissa 2 of 'at.data' (-1.00000000) lies outside the knots of 'cd.data', from "
       "0.00000000 to 2.00000000 (--outside=error); a run fails here\n"
       "knotcurve: at.data:4: abscissa 4 of 'at.data' (3.00000000) lies outside the knots of 'cd.data', from "
       "0.00000000 to 2.00000000 (--outside=error); a run refuses this too\n"
       "knotcurve: 2 problems in cd.data and at.data\n",
       2},
      // The same abscissae are no problem when the curve extends past the knots.
      {"abscissae outside under the default rule",
       {"--knot-intervals=all", "--at=at.data"},
       0,
       "knotcurve: no problems in cd.data and at.data\n",
       0},
      {"the exact grid stays inside",
       {"--knot-intervals=2", "--grid=exact", "--outside=error"},
       0,
       "knotcurve: no problems in cd.data\n",
       0},
      {"a missing file of abscissae",
       {"--knot-intervals=all", "--at=nowhere.data"},
       1,
       "knotcurve: nowhere.data: cannot open for reading: No such file or directory; a run fails here\n"
       "knotcurve: 1 problem in cd.data and nowhere.data\n",
       2},
      // Options that contradict each other are a usage error for both (command_line_test);
      // the default grid named with --at contradicts nothing.
      {"the default grid named with --at",
       {"--knot-intervals=all", "--at=at.data", "--samples=9999", "--grid=running"},
       0,
       "knotcurve: no problems in cd.data and at.data\n",
       0},
      // A file that ends before the knots a run reads, whole or in a knot's middle: the
      // count of the rest must not read on past the end.
      {"fewer knots than the run reads",
       {"--knot-intervals=4"},
       1,
       "knotcurve: cd.data:3: end of file before item 1 of the record: read 3 knots, this run needs 5 (4 intervals); "
       "run with --knot-intervals=2 (or --knot-intervals=all) or build with -DKNOT_INTERVALS=2; a run fails here\n"
       "knotcurve: 1 problem in cd.data\n",
       2},
      {"the largest knot count",
       {"--knot-intervals=2147483647"},
       1,
       "knotcurve: cd.data:3: end of file before item 1 of the record: read 3 knots, this run needs 2147483648 "
       "(2147483647 intervals); run with --knot-intervals=2 (or --knot-intervals=all) or build with "
       "-DKNOT_INTERVALS=2; a run fails here\n"
       "knotcurve: 1 problem in cd.data\n",
       2},
      {"a knot cut short by the end",
       {"--input=cut.data", "--knot-intervals=2"},
       1,
       "knotcurve: cut.data:3: end of file before item 3 of the record: read 2 knots, this run needs 3 (2 "
       "intervals); run with --knot-intervals=1 (or --knot-intervals=all) or build with -DKNOT_INTERVALS=1; a run "
       "fails here\n"
       "knotcurve: 1 problem in cut.data\n",
       2},
      // Another input file, and the knot count of the options.
      {"--input and the knot count",
       {"--input=other.data", "--knot-intervals=1"},
       1,
       "knotcurve: other.data:3: 1 more knot after the 2 a run reads; --knot-intervals=all reads every knot\n"
       "knotcurve: 1 problem in other.data\n",
       0},
  };
  for (const test_case& c : option_cases) {
    SCOPED_TRACE(c.name);
    const testsupport::scratch_dir dir;
    dir.write("cd.data", knots);
    dir.write("other.data", knots);
    dir.write("cut.data", "0 0 1\n1 0 2\n2 0\n");
    dir.write("at.data", abscissae);
    const auto before = files_of(dir.path());
    const imperfect_case run_case{c.name, KNOTCURVE_PROGRAM, c.arguments, {}, {}, std::nullopt};
    const testsupport::child_result checked = run(run_case, dir.path(), "--check");
    EXPECT_EQ(checked.exit_status, c.want_status);
    EXPECT_EQ(checked.err, c.want_err);
    EXPECT_EQ(files_of(dir.path()), before);
    const testsupport::child_result plain = run(run_case, dir.path(), "");
    EXPECT_EQ(plain.exit_status, c.want_run_status) << plain.err;
  }
}

// The headers and the wavelengths: each case changes one file of pd-clean.
TEST_F(ImperfectInputs, CheckOfTheHeadersAndTheWavelengths) {
  struct test_case {
    std::string file;
    std::string content;
    std::string want;  // the problem lines, before the summary
  };
  const test_case header_cases[] = {
      {"wavein.dat", "1.0 1.0 0\n", "polydisperse: wavein.dat:1: the wavelength count is 0: a run writes nothing\n"},
      {"DATA.IN", "1.0\n-2\n", "polydisperse: DATA.IN:2: the row count is -2: a run writes only the wavelengths\n"},
      // "1.0 1,0 3" reads 1.0, 1 and 0 as the header: no wavelength instead of three.
      {"wavein.dat", "1.0 1,0 3\n",
       "polydisperse: wavein.dat:1: more values on the line than two reals and the wavelength count (a decimal "
       "comma splits a number in two)\n"
       "polydisperse: wavein.dat:1: the wavelength count is 0: a run writes nothing\n"},
      {"DATA.IN", "1.0 x\n",
       "polydisperse: DATA.IN:1: bad integer 'x' in item 2 of the record: it must hold a real and the row count; a "
       "run fails here\n"},
      {"wavein.dat", "",
       "polydisperse: wavein.dat: the file is empty: it must hold two reals and the wavelength count; a run fails "
       "here\n"},
      // Only the first value of a line of WAVE.DAT is a wavelength, so "0,5" is zero.
      {"WAVE.DAT", "0.5\n0,633\n0.8 nm\n",
       "polydisperse: WAVE.DAT:2: wavelength 2 is zero, so every size parameter of its table is not finite (a "
       "decimal comma splits a number in two)\n"},
      {"WAVE.DAT", "0.5\n",
       "polydisperse: WAVE.DAT:1: the file ends before wavelength 2: 2 wavelengths of 3 missing; a run fails at "
       "wavelength 2\n"},
      {"WAVE.DAT", "0.5\nO.633\n0.8\n",
       "polydisperse: WAVE.DAT:2: bad real number 'O.633' in item 1 of the record; a run fails at wavelength 2\n"},
  };
  for (const test_case& c : header_cases) {
    SCOPED_TRACE(c.file + ": " + c.content);
    const testsupport::scratch_dir dir;
    for (const auto& [name, content] : files_of(fs::path(IMPERFECT_DIR) / "pd-clean")) dir.write(name, content);
    dir.write(c.file, c.content);
    const imperfect_case run_case{"", POLYDISPERSE_PROGRAM, {}, {}, {}, std::nullopt};
    const testsupport::child_result result = run(run_case, dir.path(), "--check");
    EXPECT_EQ(result.exit_status, 1);
    const std::size_t summary = result.err.rfind("polydisperse: ", result.err.size() - 2);
    EXPECT_EQ(result.err.substr(0, summary), c.want);
  }
}

// An input that never ends a line (a device of zeros, a damaged file growing under the
// run) keeps the reader passing over the one overlong value; a SIGTERM must still end
// the run in order rather than being noted and never acted on.
TEST(EndlessInput, SigtermEndsARunReadingALineWithoutEnd) {
  struct test_case {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
  };
  const test_case endless_cases[] = {
      {"polydisperse, particle rows ridden over", POLYDISPERSE_PROGRAM, {}},
  };
  constexpr int ended_by_term = 100;  // the child's status when the tool ended by SIGTERM
  for (const test_case& c : endless_cases) {
    SCOPED_TRACE(c.name);
    const testsupport::scratch_dir dir;
    dir.write("wavein.dat", "1.0 1.0 1\n");
    dir.write("DATA.IN", "1.0 2\n");
    dir.write("WAVE.DAT", "0.5\n");
    ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "/ml.usrstruct").c_str()), 0);
    const testsupport::child_result result = testsupport::run_in_child(dir.path(), [&] {
      const pid_t tool = ::fork();
      if (tool == 0) {
        std::vector<char*> argv{const_cast<char*>(c.program.c_str())};
        for (const std::string& a : c.arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(c.program.c_str(), argv.data());
        ::_exit(127);
      }
      ::usleep(300000);
      ::kill(tool, SIGTERM);
      for (int tries = 0; tries < 200; ++tries) {  // 10 s at most
        int status = 0;
        if (::waitpid(tool, &status, WNOHANG) == tool) {
          ::_exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? ended_by_term : 1);
        }
        ::usleep(50000);
      }
      ::kill(tool, SIGKILL);
      ::_exit(2);
    });
    EXPECT_EQ(result.exit_status, ended_by_term) << "2: still running 10 s after SIGTERM\n" << result.err;
    EXPECT_NE(result.err.find("interrupted by SIGTERM"), std::string::npos) << result.err;
  }
}

// --check reads an endless input no further than a run does: both stop at the first
// value, which has no end.
TEST(EndlessInput, CheckStopsWhereTheRunStops) {
  const testsupport::scratch_dir dir;
  const auto knotcurve = [&](std::vector<std::string> arguments) {
    return testsupport::run_in_child(dir.path(), [&] {
      ::alarm(60);
      std::vector<char*> argv{const_cast<char*>(KNOTCURVE_PROGRAM)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(KNOTCURVE_PROGRAM, argv.data());
      ::_exit(127);
    });
  };
  const std::string endless = "/dev/zero:1: value longer than 1048576 characters";
  const testsupport::child_result run = knotcurve({"--input=/dev/zero", "--output=-"});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 2) << run.err;
  EXPECT_NE(run.err.find(endless), std::string::npos) << run.err;
  const testsupport::child_result check = knotcurve({"--input=/dev/zero", "--check"});
  EXPECT_EQ(check.signal, 0);
  EXPECT_EQ(check.exit_status, 1) << check.err;
  EXPECT_NE(check.err.find(endless), std::string::npos) << check.err;
  EXPECT_NE(check.err.find("; a run fails here"), std::string::npos) << check.err;
}

}  // namespace
