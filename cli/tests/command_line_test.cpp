#include "cli/command_line.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

TEST(ParseIntervalCount, Table) {
  struct test_case {
    std::string text;
    std::optional<std::int32_t> want;
  };
  const test_case cases[] = {
      // The range ends.
      {"1", 1},
      {"2147483647", 2147483647},
      {"0", std::nullopt},
      {"2147483648", std::nullopt},
      // Digits are digits: leading zeros do not make a different number.
      {"0004", 4},
      {"00000000000000000000001", 1},
      // A run of digits long enough to overflow any fixed-width accumulator.
      {"99999999999999999999999999", std::nullopt},
      {"18446744073709551617", std::nullopt},
      // Nothing but digits.
      {"", std::nullopt},
      {"+4", std::nullopt},
      {"-4", std::nullopt},
      {" 4", std::nullopt},
      {"4 ", std::nullopt},
      {"4x", std::nullopt},
      {"4.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    EXPECT_EQ(cli::parse_interval_count(c.text), c.want);
  }
}

// Every file of a directory with its content.
std::map<std::string, std::string> snapshot(const testsupport::scratch_dir& dir) {
  std::map<std::string, std::string> files;
  DIR* const stream = ::opendir(dir.path().c_str());
  if (stream == nullptr) return files;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") files[name] = dir.read(name);
  }
  ::closedir(stream);
  return files;
}

testsupport::child_result run_with(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& dir, const std::function<void()>& prepare = {}) {
  return testsupport::run_in_child(dir, [&] {
    if (prepare) prepare();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  });
}

const std::string knots = std::to_string(KNOT_INTERVALS + 1);

// Every case runs in a directory holding a knotcurve input and output and a full set
// of polydisperse inputs: a run that should not happen must leave all of them alone.
TEST(CommandLine, ProgramsAnswerWithoutTouchingFiles) {
  struct test_case {
    std::string program;
    std::vector<std::string> arguments;
    int want_status;
    std::string want_out;  // a part of standard output that must be there
    std::string want_err;  // all of standard error
  };
  const std::string kc = KNOTCURVE_PROGRAM;
  const std::string pd = POLYDISPERSE_PROGRAM;
  const test_case cases[] = {
      // Help and version.
      {kc, {"--help"}, 0, "this build reads " + knots + " knots", ""},
      {kc, {"--help"}, 0, "Exit status: 0 after a normal run, 2 after", ""},
      {pd, {"--help"}, 0, "Usage: polydisperse", ""},
      {kc, {"--version"}, 0, "knotcurve " PROJECT_VERSION, ""},
      {pd, {"--version"}, 0, "polydisperse " PROJECT_VERSION, ""},
      // --help wins over the valid arguments around it.
      {kc, {"--knot-intervals=9", "--help", "--version"}, 0, "Usage: knotcurve", ""},
      // Unknown arguments, however close to a known one.
      {kc, {"--foo"}, 2, "", "knotcurve: unknown argument '--foo'; see 'knotcurve --help'\n"},
      {kc, {"-h"}, 2, "", "knotcurve: unknown argument '-h'; see 'knotcurve --help'\n"},
      {kc, {""}, 2, "", "knotcurve: unknown argument ''; see 'knotcurve --help'\n"},
      {kc, {"--knot-intervalsX=4"}, 2, "", "knotcurve: unknown argument '--knot-intervalsX=4'; see 'knotcurve --help'\n"},
      {pd, {"cd.data"}, 2, "", "polydisperse: unknown argument 'cd.data'; see 'polydisperse --help'\n"},
      // polydisperse has no knot count.
      {pd, {"--knot-intervals=4"}, 2, "",
       "polydisperse: unknown argument '--knot-intervals=4'; see 'polydisperse --help'\n"},
      // A bad argument is not excused by --help before it.
      {kc, {"--help", "--foo"}, 2, "", "knotcurve: unknown argument '--foo'; see 'knotcurve --help'\n"},
      // Malformed counts, in both spellings.
      {kc, {"--knot-intervals=0"}, 2, "",
       "knotcurve: bad count '0' for '--knot-intervals': it must be a whole number from 1 to 2147483647; "
       "see 'knotcurve --help'\n"},
      {kc, {"--knot-intervals", "2147483648"}, 2, "",
       "knotcurve: bad count '2147483648' for '--knot-intervals': it must be a whole number from 1 to "
       "2147483647; see 'knotcurve --help'\n"},
      {kc, {"--knot-intervals="}, 2, "",
       "knotcurve: bad count '' for '--knot-intervals': it must be a whole number from 1 to 2147483647; "
       "see 'knotcurve --help'\n"},
      {kc, {"--knot-intervals", "--help"}, 2, "",
       "knotcurve: bad count '--help' for '--knot-intervals': it must be a whole number from 1 to "
       "2147483647; see 'knotcurve --help'\n"},
      {kc, {"--knot-intervals"}, 2, "",
       "knotcurve: option '--knot-intervals' needs a count; see 'knotcurve --help'\n"},
  };
  for (const test_case& c : cases) {
    std::string name = c.program.substr(c.program.rfind('/') + 1);
    for (const std::string& a : c.arguments) name += " '" + a + "'";
    SCOPED_TRACE(name);
    const testsupport::scratch_dir dir;
    dir.write("cd.data", "0 0 1\n1 0 2\n");
    dir.write("pq.data", "an earlier curve\n");
    for (const char* input : {"wavein.dat", "DATA.IN", "WAVE.DAT", "ml.usrstruct"}) dir.write(input, "1 1 1\n");
    const auto before = snapshot(dir);
    const testsupport::child_result result = run_with(c.program, c.arguments, dir.path());
    EXPECT_EQ(result.exit_status, c.want_status);
    EXPECT_NE(result.out.find(c.want_out), std::string::npos) << result.out;
    if (c.want_status != 0) {
      EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(result.err, c.want_err);
    EXPECT_EQ(snapshot(dir), before);
  }
}

// The two spellings of the count run the tool with it; the golden outputs pin the
// bytes of such runs, this pins that the count reaches the tool.
TEST(CommandLine, KnotIntervalsSetsTheKnotCount) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--knot-intervals=1"}, std::vector<std::string>{"--knot-intervals", "1"}}) {
    SCOPED_TRACE(arguments.front());
    const testsupport::scratch_dir dir;
    dir.write("cd.data", "0 0 0\n1 0 1\n");
    const testsupport::child_result result = run_with(KNOTCURVE_PROGRAM, arguments, dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string curve = dir.read("pq.data");
    EXPECT_EQ(curve.substr(0, 35), "   9.99999975E-05   9.99999975E-05\n");
    EXPECT_EQ(curve.substr(curve.size() - 35), "  0.999953568      0.999953568    \n");
  }
}

// Without an empty directory's inputs, polydisperse must not create them on --help.
TEST(CommandLine, HelpInAnEmptyDirectoryCreatesNothing) {
  for (const char* program : {KNOTCURVE_PROGRAM, POLYDISPERSE_PROGRAM}) {
    SCOPED_TRACE(program);
    const testsupport::scratch_dir dir;
    const testsupport::child_result result = run_with(program, {"--help"}, dir.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(snapshot(dir).empty());
  }
}

// Help that never reaches its reader is no success.
TEST(CommandLine, HelpThatCannotBeWrittenFails) {
  const testsupport::scratch_dir dir;
  const testsupport::child_result result = run_with(KNOTCURVE_PROGRAM, {"--help"}, dir.path(), [] {
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) testsupport::skip_child("no /dev/full");
  });
  SKIP_IF_CHILD_SKIPPED(result);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "knotcurve: cannot write to standard output: No space left on device\n");
  EXPECT_TRUE(snapshot(dir).empty());
}

}  // namespace
