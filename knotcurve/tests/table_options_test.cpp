// SPDX-License-Identifier: MIT
// knotcurve on tables as people keep them (--columns, --skip-lines, --comments, --sort):
// each file with its status, its message and its output, for a run and for --check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testsupport.h"

namespace {

using testsupport::child_result;
using testsupport::scratch_dir;

// Runs the program in the scratch directory with the given arguments placed after the common ones.
// A case may therefore repeat a common option: the one passing --knot-intervals=3 expects that
// later value to win over `all`.
child_result knotcurve(const scratch_dir& dir, const std::vector<std::string>& arguments) {
  return testsupport::run_in_child(dir.path(), [&] {
    // The vector only borrows the characters of `arguments`, which live until execv takes over.
    // execv also needs the null pointer at the end.
    std::vector<const char*> argv{KNOTCURVE_PROGRAM, "--knot-intervals=all", "--samples=1"};
    for (const std::string& a : arguments) argv.emplace_back(a.c_str());
    argv.emplace_back(nullptr);
    ::execv(KNOTCURVE_PROGRAM, const_cast<char* const*>(argv.data()));
    ::_exit(127);
  });
}

// The knots below lie on y = 2x, which the spline follows exactly: its one sample, at
// the middle of the knots, is (1, 2).
const std::string the_sample = "   1.00000000       2.00000000    \n";

// One table and what both modes make of it: the case is run once as given and once more with
// --check added.
struct table_case {
  const char* name;
  const char* knots;
  std::vector<std::string> arguments;
  // The status of the plain run only. With --check, any non-zero value here turns into an expected
  // status of 1.
  int status;
  std::string message;             // the run's message line after "textrec: ", or empty
  std::vector<std::string> check;  // the problems --check lists, in order; none for clean knots
};

// Shared by the run's message and the --check lines, so the expected wording is kept in one place.
const std::string decimal_comma_why =
    ": the line separates its values by blanks, and the comma would split this one in two";

TEST(TableOptions, FilesAsPeopleKeepThem) {
  const table_case cases[] = {
      {"a two-column CSV", "0,0\n1,2\n2,4\n", {"--columns=1,2"}, 0, "", {}},
      {"a two-column CSV read as x unused y",
       "0,0\n1,2\n2,4\n",
       {"--sort"},
       2,
       "cd.data:1: column 3 is missing: the line holds 2 values",
       {"knotcurve: cd.data:1: column 3 is missing: the line holds 2 values; a run fails here",
        "knotcurve: cd.data:2: column 3 is missing: the line holds 2 values; a run refuses this too",
        "knotcurve: cd.data:3: column 3 is missing: the line holds 2 values; a run refuses this too"}},
      {"a header skipped", "x;y\n0;0\n1;2\n2;4\n", {"--skip-lines=1", "--columns=1,2"}, 0, "", {}},
      {"a header of three lines, the second holding numbers",
       "run 7\n1 2 3\nx y\n0 0\n1 2\n2 4\n",
       {"--skip-lines=3", "--columns=1,2"},
       0,
       "",
       {}},
      {"a header read as a knot",
       "x;y\n0;0\n1;2\n2;4\n",
       {"--columns=1,2"},
       2,
       "cd.data:1: bad real number 'x' in column 1",
       {"knotcurve: cd.data:1: bad real number 'x' in column 1; a run fails here"}},
      {"voltage, not temperature",
       "time,voltage,temperature\n0,0,20\n1,2,21\n2,4,23\n",
       {"--skip-lines=1", "--columns=1,2"},
       0,
       "",
       {}},
      {"text columns not read", "a 0 - 0\nb 1 x 2\nc 2 # 4\n", {"--columns=2,4"}, 0, "", {}},
      {"a date and a sample name, tab-separated",
       "2024-01-05\tS-1\t0\t0\n2024-01-06\tS-2\t1\t2\n2024-01-07\tS-3\t2\t4\n",
       {"--columns=3,4"},
       0,
       "",
       {}},
      {"a text column chosen, on two lines",
       "a 0\nb 1\n2 4\n",
       {"--columns=1,2"},
       2,
       "cd.data:1: bad real number 'a' in column 1",
       {"knotcurve: cd.data:1: bad real number 'a' in column 1; a run fails here",
        "knotcurve: cd.data:2: bad real number 'b' in column 1; a run refuses this too"}},
      {"comment lines", "# by hand\n0 0\n  % a note\n1 2\n2 4\n", {"--comments=#%", "--columns=1,2"}, 0, "", {}},
      {"a comment character inside a line is a value",
       "0 0\n1 #2\n2 4\n",
       {"--comments=#", "--columns=1,2"},
       2,
       "cd.data:2: bad real number '#2' in column 2",
       {"knotcurve: cd.data:2: bad real number '#2' in column 2; a run fails here"}},
      {"the third column by default", "0 9 0\n1 9 2\n2 9 4\n", {"--comments=#"}, 0, "", {}},
      {"blank lines, carriage returns and no final line feed", "\n0 0\r\n\r\n1 2\r\n2 4", {"--columns=1,2"}, 0, "", {}},
      {"repeats, nulls and a slash", "0 2*0\n1,,2\n2 2*4\n", {"--columns=1,3"}, 0, "", {}},
      {"a slash ends a line's values, whatever follows it",
       "0 0 9\n1 2 / x y z\n2 4 9\n",
       {"--columns=1,2"},
       0,
       "",
       {}},
      {"a zero repeat count",
       "0 0\n0*1 2\n2 4\n",
       {"--columns=1,2"},
       2,
       "cd.data:2: zero repeat count '0*1'",
       {"knotcurve: cd.data:2: zero repeat count '0*1'; a run fails here"}},
      {"unsorted, sorted", "2,4\n0,0\n1,2\n", {"--columns=1,2", "--sort"}, 0, "", {}},
      {"unsorted",
       "2,4\n0,0\n1,2\n",
       {"--columns=1,2"},
       2,
       "cd.data: knot 2 of 'cd.data' does not lie to the right of the knot before it",
       {"knotcurve: cd.data:2: knot 2 of 'cd.data' does not lie to the right of the knot before it; a run fails "
        "here"}},
      {"duplicates",
       "0,0\n1,2\n1,3\n2,4\n",
       {"--columns=1,2", "--sort"},
       2,
       "cd.data:3: the knots at lines 2 and 3 have the same abscissa, 1.00000000; if their inputs differ, rounding to single precision merged them, and --precision=double keeps them apart",
       {"knotcurve: cd.data:3: the knots at lines 2 and 3 have the same abscissa, 1.00000000; if their inputs differ, rounding to single precision merged them, and --precision=double keeps them apart; a run fails here"}},
      {"duplicates apart, found by the sort",
       "1,2\n0,0\n2,4\n1,3\n",
       {"--columns=1,2", "--sort"},
       2,
       "cd.data:4: the knots at lines 1 and 4 have the same abscissa, 1.00000000; if their inputs differ, rounding to single precision merged them, and --precision=double keeps them apart",
       {"knotcurve: cd.data:4: the knots at lines 1 and 4 have the same abscissa, 1.00000000; if their inputs differ, rounding to single precision merged them, and --precision=double keeps them apart; a run fails here"}},
      {"an abscissa that no sort can place",
       "1,2\nnan,0\n2,4\n0,0\n",
       {"--columns=1,2", "--sort"},
       2,
       "cd.data:2: knot 2 has an abscissa that is not finite",
       {"knotcurve: cd.data:2: knot 2 has an abscissa that is not finite; a run fails here"}},
      {"decimal commas",
       "0 0,5\n1 1,5\n2 4\n",
       {"--columns=1,2"},
       2,
       "cd.data:1: a decimal comma in '0,5'" + decimal_comma_why,
       {"knotcurve: cd.data:1: a decimal comma in '0,5'" + decimal_comma_why + "; a run fails here",
        "knotcurve: cd.data:2: a decimal comma in '1,5'" + decimal_comma_why + "; a run refuses this too"}},
      {"a decimal comma where the columns are commas too",
       "0,0\n1,2,5\n2,4\n",
       {"--columns=1,2"},
       2,
       "cd.data:2: 3 values where the table has 2 (as line 1)",
       {"knotcurve: cd.data:2: 3 values where the table has 2 (as line 1); a run fails here"}},
      {"a line short of a column",
       "0 0\n1 2\n2\n",
       {"--columns=1,2"},
       2,
       "cd.data:3: 1 value where the table has 2 (as line 1)",
       {"knotcurve: cd.data:3: 1 value where the table has 2 (as line 1); a run fails here"}},
      {"fewer rows than --knot-intervals asks",
       "0 0\n1 2\n2 4\n",
       {"--columns=1,2", "--knot-intervals=3"},
       2,
       "cd.data: read 3 knots, this run needs 4 (3 intervals); run with --knot-intervals=2 (or "
       "--knot-intervals=all) or build with -DKNOT_INTERVALS=2",
       {"knotcurve: cd.data: read 3 knots, this run needs 4 (3 intervals); run with --knot-intervals=2 (or "
        "--knot-intervals=all) or build with -DKNOT_INTERVALS=2; a run fails here"}},
      {"--knot-intervals stops before a bad line",
       "0 0\n1 2\n2 4\nx y\n",
       {"--columns=1,2", "--knot-intervals=2"},
       0,
       "",
       {}},
  };
  for (const table_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so no output of an earlier case can pass for this one's.
    const scratch_dir dir;
    dir.write("cd.data", c.knots);
    const child_result run = knotcurve(dir, c.arguments);
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    if (c.status == 0) {
      // A successful run must also be silent, so a stray warning fails the case.
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(dir.read("pq.data"), the_sample);
    } else {
      // Skips the first line of the error text and compares the start of what follows; 9 is the
      // length of "textrec: ". Text after the expected message is ignored. Without any line feed,
      // find gives npos, and adding 1 wraps to 0, so the comparison starts at the beginning.
      EXPECT_EQ(run.err.substr(run.err.find('\n') + 1).substr(0, 9 + c.message.size()), "textrec: " + c.message);
      EXPECT_EQ(dir.read("pq.data"), "") << "nothing written";
    }

    // The check reuses the directory, so the plain run's output had to be examined before this
    // point.
    std::vector<std::string> check = c.arguments;
    check.emplace_back("--check");
    const child_result checked = knotcurve(dir, check);
    std::string listed;
    for (const std::string& line : c.check) listed += line + "\n";
    if (c.status == 0) {
      EXPECT_EQ(checked.exit_status, 0) << checked.err;
      // Unlike a plain run, a clean check does report, and it does so on standard error.
      EXPECT_EQ(checked.err, "knotcurve: no problems in cd.data\n");
    } else {
      // A check that finds problems exits with 1, where the plain run of the same table exits with
      // 2.
      EXPECT_EQ(checked.exit_status, 1) << checked.err;
      EXPECT_NE(checked.err.find("a run fails here"), std::string::npos) << checked.err;
      // A failing case that lists no problems is held only to the looser test above. With a list,
      // the whole error text must match, so order, number and wording all count.
      if (!c.check.empty()) {
        const std::size_t n = c.check.size();
        // The closing line agrees with the count: the decimal comma case ends in "2 problems in
        // cd.data", a case with one entry in "1 problem in cd.data".
        EXPECT_EQ(checked.err,
                  listed + "knotcurve: " + std::to_string(n) + (n == 1 ? " problem" : " problems") + " in cd.data\n");
      }
    }
  }
}

// A FIFO whose writer has gone, and standard input of that kind, are read once through
// the run's own handle: opening either by name again would wait for a writer that never
// comes, and the alarm would end the run.
TEST(TableOptions, ReadFromAFifoAndFromStandardInputWithoutOpeningThemAgain) {
  // The text is 16 bytes, small enough for a FIFO to take in one write. Its header line is why the
  // runs pass --skip-lines=1.
  const std::string knots = "x,y\n0,0\n1,2\n2,4\n";
  for (const bool by_name : {true, false}) {
    SCOPED_TRACE(by_name ? "--input=knots.fifo" : "--input=- from a FIFO");
    // Checking matters here as well: what has been read from a FIFO is gone, so --check must find
    // its problems in the same single reading.
    for (const bool checking : {false, true}) {
      const scratch_dir dir;
      const std::string fifo = dir / "knots.fifo";
      // ASSERT, because without the FIFO neither branch below can be set up.
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      // The alarm, the extra process and the redirected input are all made inside the child, which
      // leaves the test program's own state alone.
      const child_result run = testsupport::run_in_child(dir.path(), [&] {
        ::alarm(20);
        // A pending alarm survives execv, so the 20 seconds set above also bound the program
        // itself.
        std::vector<const char*> argv{KNOTCURVE_PROGRAM, "--knot-intervals=all", "--samples=1", "--skip-lines=1",
                                      "--columns=1,2"};
        if (by_name) {
          // A writer that meets the run's one open of the FIFO, writes the knots and goes.
          if (::fork() == 0) {
            // This open blocks until the run opens the FIFO for reading, and that open waits for
            // this one in turn. Once the writer exits, its end closes and the run sees end of file
            // after the knots.
            const int writer = ::open(fifo.c_str(), O_WRONLY);
            const bool wrote =
                writer >= 0 && ::write(writer, knots.data(), knots.size()) == static_cast<ssize_t>(knots.size());
            ::_exit(wrote ? 0 : 1);
          }
          argv.push_back("--input=knots.fifo");
        } else {
          // The knots wait in the FIFO, whose only writer is gone before the run begins.
          const int writer = ::open(fifo.c_str(), O_RDWR);
          // The 16 bytes stay in the FIFO's buffer, so the write returns although nobody reads
          // yet. Status 126 marks a failed set-up, apart from 127 for a failed execv.
          if (writer < 0 || ::write(writer, knots.data(), knots.size()) != static_cast<ssize_t>(knots.size())) {
            ::_exit(126);
          }
          // The reader must be opened while the writer is still open. With no writer this open
          // would block, and once every descriptor is closed the FIFO drops the bytes it holds.
          // Closing the writer afterwards is what lets the run reach end of file.
          const int reader = ::open(fifo.c_str(), O_RDONLY);
          if (reader < 0) ::_exit(126);
          ::close(writer);
          ::dup2(reader, STDIN_FILENO);
          ::close(reader);
          argv.push_back("--input=-");
        }
        if (checking) argv.push_back("--check");
        argv.push_back(nullptr);
        ::execv(KNOTCURVE_PROGRAM, const_cast<char* const*>(argv.data()));
        ::_exit(127);
      });
      // A run stuck on an open or a read is ended by SIGALRM, which appears here as a non-zero
      // signal.
      EXPECT_EQ(run.signal, 0) << "the run waited on a second open";
      EXPECT_EQ(run.exit_status, 0) << run.err;
      if (checking) {
        // The report names the file as given by --input, but calls "-" standard input.
        EXPECT_EQ(run.err,
                  by_name ? "knotcurve: no problems in knots.fifo\n" : "knotcurve: no problems in standard input\n");
      } else {
        EXPECT_EQ(run.err, "");
        // The knots are those of the table cases, so the one sample in the middle is again (1, 2).
        // Only a run without --check is held to it.
        EXPECT_EQ(dir.read("pq.data"), the_sample);
      }
    }
  }
}

}  // namespace
