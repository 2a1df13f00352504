// SPDX-License-Identifier: MIT
// knotcurve on tables as people keep them (--columns, --skip-lines, --comments, --sort):
// each file with its status, its message and its output, for a run and for --check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testsupport.h"

namespace {

using testsupport::child_result;
using testsupport::scratch_dir;

child_result knotcurve(const scratch_dir& dir, const std::vector<std::string>& arguments) {
  return testsupport::run_in_child(dir.path(), [&] {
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

struct table_case {
  const char* name;
  const char* knots;
  std::vector<std::string> arguments;
  int status;
  std::string message;  // the run's message line after "textrec: ", or empty
  std::string check;    // the problem --check reports, or empty for clean knots
};

TEST(TableOptions, FilesAsPeopleKeepThem) {
  const table_case cases[] = {
      {"a two-column CSV", "0,0\n1,2\n2,4\n", {"--columns=1,2"}, 0, "", ""},
      {"a two-column CSV read as x unused y",
       "0,0\n1,2\n2,4\n",
       {"--sort"},
       2,
       "cd.data:1: column 3 is missing: the line holds 2 values",
       "knotcurve: cd.data:1: column 3 is missing: the line holds 2 values; a run fails here"},
      {"a header skipped", "x;y\n0;0\n1;2\n2;4\n", {"--skip-lines=1", "--columns=1,2"}, 0, "", ""},
      {"a header read as a knot",
       "x;y\n0;0\n1;2\n2;4\n",
       {"--columns=1,2"},
       2,
       "cd.data:1: bad real number 'x' in column 1",
       "knotcurve: cd.data:1: bad real number 'x' in column 1; a run fails here"},
      {"text columns not read", "a 0 - 0\nb 1 x 2\nc 2 # 4\n", {"--columns=2,4"}, 0, "", ""},
      {"comment lines", "# by hand\n0 0\n  % a note\n1 2\n2 4\n", {"--comments=#%", "--columns=1,2"}, 0, "", ""},
      {"the third column by default", "0 9 0\n1 9 2\n2 9 4\n", {"--comments=#"}, 0, "", ""},
      {"unsorted, sorted", "2,4\n0,0\n1,2\n", {"--columns=1,2", "--sort"}, 0, "", ""},
      {"unsorted",
       "2,4\n0,0\n1,2\n",
       {"--columns=1,2"},
       2,
       "cd.data: knot 2 of 'cd.data' does not lie to the right of the knot before it",
       "knotcurve: cd.data:2: knot 2 of 'cd.data' does not lie to the right of the knot before it; a run fails here"},
      {"duplicates",
       "0,0\n1,2\n1,3\n2,4\n",
       {"--columns=1,2", "--sort"},
       2,
       "cd.data:3: the knots at lines 2 and 3 have the same abscissa, 1.00000000; if their inputs differ, rounding to single precision merged them, and --precision=double keeps them apart",
       "knotcurve: cd.data:3: the knots at lines 2 and 3 have the same abscissa, 1.00000000; if their inputs differ, rounding to single precision merged them, and --precision=double keeps them apart; a run fails "
       "here"},
      {"a decimal comma",
       "0 0,5\n1 1,5\n2 4\n",
       {"--columns=1,2"},
       2,
       "cd.data:1: a decimal comma in '0,5': the line separates its values by blanks, and the comma would split "
       "this one in two",
       "knotcurve: cd.data:1: a decimal comma in '0,5': the line separates its values by blanks, and the comma "
       "would split this one in two; a run fails here"},
      {"a line short of a column",
       "0 0\n1 2\n2\n",
       {"--columns=1,2"},
       2,
       "cd.data:3: 1 value where the table has 2 (as line 1)",
       "knotcurve: cd.data:3: 1 value where the table has 2 (as line 1); a run fails here"},
  };
  for (const table_case& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    dir.write("cd.data", c.knots);
    const child_result run = knotcurve(dir, c.arguments);
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(dir.read("pq.data"), the_sample);
    } else {
      EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), "textrec: " + c.message + "\n");
      EXPECT_EQ(dir.read("pq.data"), "") << "nothing written";
    }

    std::vector<std::string> check = c.arguments;
    check.emplace_back("--check");
    const child_result checked = knotcurve(dir, check);
    EXPECT_EQ(checked.exit_status, c.check.empty() ? 0 : 1) << checked.err;
    EXPECT_EQ(checked.err, c.check.empty() ? "knotcurve: no problems in cd.data\n"
                                           : c.check + "\nknotcurve: 1 problem in cd.data\n");
  }
}

}  // namespace
