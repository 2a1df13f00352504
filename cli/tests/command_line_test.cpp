// SPDX-License-Identifier: MIT
#include "cli/command_line.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

TEST(ParsePositiveCount, Table) {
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
    EXPECT_EQ(cli::parse_positive_count(c.text), c.want);
  }
}

// A tool of every kind of row, parsed without running anything.
const cli::option test_options[] = {
    {"count", 'n', "N", "a count", cli::check_positive_count},
    {"name", '\0', "FILE", "any text"},
    {"quiet", 'q', "", "a flag"},
    {"loud", 'l', "", "another flag"},
};
// Two options that are each valid but not together.
std::string name_and_loud(const cli::command& given) {
  return given.has("name") && given.has("loud") ? "--name and --loud contradict each other" : "";
}
const cli::tool_description test_tool{"tool",       "[OPTION]...", "Does nothing.\n",
                                      test_options, "The end.\n",  name_and_loud};

std::vector<const char*> pointers(const std::vector<std::string>& arguments) {
  std::vector<const char*> p;
  for (const std::string& a : arguments) p.push_back(a.c_str());
  return p;
}

// What was given, in order, as "name=value" or "name".
std::string given_text(const cli::command& c) {
  std::string text;
  for (const cli::given_option& g : c.given) {
    if (!text.empty()) text += ' ';
    text += std::string(g.long_name) + (g.value.empty() ? "" : "=" + g.value);
  }
  return text;
}

TEST(ParseCommandLine, Table) {
  struct test_case {
    std::vector<std::string> arguments;
    cli::action want_action;
    std::string want;  // the options given, or the usage error without "tool: " and the hint
  };
  using enum cli::action;
  const test_case cases[] = {
      {{}, run, ""},
      // Every spelling of a value.
      {{"--count=3", "--count", "4", "-n5", "-n", "6"}, run, "count=3 count=4 count=5 count=6"},
      {{"--name="}, run, "name"},
      {{"--name=a=b"}, run, "name=a=b"},
      // A value that starts with a dash is still the value.
      {{"--name", "--count"}, run, "name=--count"},
      {{"-n", "-4"}, usage_error, "bad value '-4' for '-n': it must be a whole number from 1 to 2147483647"},
      // Grouped short flags, and a short option with its value after them.
      {{"-ql"}, run, "quiet loud"},
      {{"-qn7"}, run, "quiet count=7"},
      {{"-qn", "7"}, run, "quiet count=7"},
      // The common options.
      {{"-C", "a", "--directory=b", "-Cc"}, run, "directory=a directory=b directory=c"},
      {{"-C"}, usage_error, "option '-C' needs a value (DIR)"},
      {{"--directory"}, usage_error, "option '--directory' needs a value (DIR)"},
      // "--" ends the options; the tools take no operands.
      {{"--quiet", "--"}, run, "quiet"},
      {{"--", "--quiet"}, usage_error, "extra operand '--quiet' (tool takes none)"},
      {{"--", "-"}, usage_error, "extra operand '-' (tool takes none)"},
      {{"-"}, usage_error, "extra operand '-' (tool takes none)"},
      {{"file"}, usage_error, "extra operand 'file' (tool takes none)"},
      // Names match whole: no abbreviation, no extension.
      {{"--coun=3"}, usage_error, "unknown argument '--coun=3'"},
      {{"--countx=3"}, usage_error, "unknown argument '--countx=3'"},
      {{"-x"}, usage_error, "unknown argument '-x'"},
      {{"-qx"}, usage_error, "unknown argument '-qx'"},
      {{"---quiet"}, usage_error, "unknown argument '---quiet'"},
      // A flag refuses a value, an option with a value needs one.
      {{"--quiet=yes"}, usage_error, "option '--quiet' takes no value"},
      {{"--help=all"}, usage_error, "option '--help' takes no value"},
      {{"--count"}, usage_error, "option '--count' needs a value (N)"},
      {{"--count="}, usage_error, "bad value '' for '--count': it must be a whole number from 1 to 2147483647"},
      // Help and version win over the options around them, but not over a bad one.
      {{"--count=2", "--version", "--help"}, help, "count=2 version help"},
      {{"--version", "-C", "nowhere"}, version, "version directory=nowhere"},
      {{"--help", "--count=0"},
       usage_error,
       "bad value '0' for '--count': it must be a whole number from 1 to 2147483647"},
      // Options that contradict each other, in any order and spelling, are a usage error;
      // help and version still win, and a bad argument is reported first.
      {{"--name=x", "--loud"}, usage_error, "--name and --loud contradict each other"},
      {{"-ql", "--name", "x"}, usage_error, "--name and --loud contradict each other"},
      {{"--loud", "--help", "--name=x"}, help, "loud help name=x"},
      {{"--version", "--name=x", "-l"}, version, "version name=x loud"},
      {{"--name=x", "-l", "--count=0"},
       usage_error,
       "bad value '0' for '--count': it must be a whole number from 1 to 2147483647"},
  };
  for (const test_case& c : cases) {
    std::string name;
    for (const std::string& a : c.arguments) name += " '" + a + "'";
    SCOPED_TRACE(name);
    const std::vector<const char*> argv = pointers(c.arguments);
    const cli::command parsed = cli::parse_command_line(test_tool, argv);
    EXPECT_EQ(parsed.what, c.want_action);
    if (c.want_action == usage_error) {
      EXPECT_EQ(parsed.text, "tool: " + c.want + "; see 'tool --help'\n");
      EXPECT_TRUE(parsed.given.empty());
    } else {
      EXPECT_EQ(given_text(parsed), c.want);
    }
  }
}

TEST(ParseCommandLine, ValuesOfRepeatedOptions) {
  const std::vector<std::string> arguments{"--count=3", "-q", "--count", "9"};
  const std::vector<const char*> argv = pointers(arguments);
  const cli::command parsed = cli::parse_command_line(test_tool, argv);
  EXPECT_TRUE(parsed.has("quiet"));
  EXPECT_FALSE(parsed.has("loud"));
  EXPECT_EQ(parsed.value("count"), "9");
  EXPECT_EQ(parsed.value("name"), std::nullopt);
  EXPECT_EQ(parsed.values("count"), (std::vector<std::string_view>{"3", "9"}));
}

// A help longer than its column is filled between words, each line under the first,
// within 79 columns; a line feed in it forces a break.
TEST(ParseCommandLine, HelpIsFilledIntoItsColumn) {
  const cli::option rows[] = {
      {"long", '\0', "", "one two three four five six seven eight nine ten eleven twelve thirteen fourteen"},
      {"break", '\0', "", "first\nsecond"},
      {"word", '\0', "", "a-word-longer-than-the-whole-column-of-help-stands-alone-on-its-line-whatever-it-costs x"},
  };
  const cli::tool_description tool{"tool", "", "", rows, ""};
  const std::vector<std::string> arguments{"--help"};
  const std::vector<const char*> argv = pointers(arguments);
  const std::string text = cli::parse_command_line(tool, argv).text;
  EXPECT_NE(text.find("      --long           one two three four five six seven eight nine ten eleven\n"
                      "                       twelve thirteen fourteen\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("      --break          first\n                       second\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      --word           "
                      "a-word-longer-than-the-whole-column-of-help-stands-alone-on-its-line-whatever-it-costs\n"
                      "                       x\n"),
            std::string::npos)
      << text;
}

TEST(RunDirectory, JoinsTheDirectoriesAsChdirWouldMeetThem) {
  struct test_case {
    std::vector<std::string> arguments;
    std::string want;
  };
  const test_case cases[] = {
      {{}, ""},
      {{"-C", "runs/a b"}, "runs/a b"},
      {{"-C", "runs/", "-C", "a"}, "runs/a"},
      {{"-C", "runs", "-C", "a", "-C", "."}, "runs/a/."},
      // An absolute directory starts afresh.
      {{"-C", "runs", "-C", "/tmp/x"}, "/tmp/x"},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.want);
    const std::vector<const char*> argv = pointers(c.arguments);
    EXPECT_EQ(cli::run_directory(cli::parse_command_line(test_tool, argv)), c.want);
  }
}

// The command a notice suggests must run as it reads when pasted into a shell.
TEST(CheckCommand, QuotesTheRunDirectoryForTheShell) {
  struct test_case {
    std::vector<std::string> arguments;
    std::string want;
  };
  const test_case cases[] = {
      {{}, "tool --check"},
      {{"-C", "runs/a b"}, "tool -C 'runs/a b' --check"},
      {{"-C", "runs", "-C", "a"}, "tool -C 'runs/a' --check"},
      // A quote ends the quoted text, stands escaped, and the quoting resumes.
      {{"-C", "it's"}, "tool -C 'it'\\''s' --check"},
      {{"-C", "$HOME `x`"}, "tool -C '$HOME `x`' --check"},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.want);
    const std::vector<const char*> argv = pointers(c.arguments);
    EXPECT_EQ(cli::check_command("tool", cli::parse_command_line(test_tool, argv)), c.want);
  }
}

// The help lists every row of the table, the common ones too, in one aligned column.
TEST(ParseCommandLine, HelpListsEveryOption) {
  const std::vector<std::string> arguments{"--help"};
  const std::vector<const char*> argv = pointers(arguments);
  EXPECT_EQ(cli::parse_command_line(test_tool, argv).text,
            "Usage: tool [OPTION]...\n"
            "\n"
            "Does nothing.\n"
            "\n"
            "Options:\n"
            "  -n, --count=N        a count\n"
            "      --name=FILE      any text\n"
            "  -q, --quiet          a flag\n"
            "  -l, --loud           another flag\n"
            "  -C, --directory=DIR  run as if started in DIR, a later -C relative to it\n"
            "      --help           print this help and exit\n"
            "      --version        print the version and exit\n"
            "\n"
            "The end.\n");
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
  const std::string bad_count = "it must be a whole number from 1 to 2147483647, or 'all'; see 'knotcurve --help'\n";
  const test_case cases[] = {
      // Help and version.
      {kc, {"--help"}, 0, "build reads " + knots + " knots (KNOT_INTERVALS=", ""},
      {kc, {"--help"}, 0, "Exit status: 0 after a normal run, 2 after", ""},
      {kc, {"--help"}, 0, "  -C, --directory=DIR", ""},
      {pd, {"--help"}, 0, "Usage: polydisperse [OPTION]...", ""},
      {kc, {"--version"}, 0, "knotcurve (textrec tools) " PROJECT_VERSION "\nCopyright (C) ", ""},
      {pd, {"--version"}, 0, "polydisperse (textrec tools) " PROJECT_VERSION "\n", ""},
      {pd, {"--version"}, 0, "\nLicense MIT: ", ""},
      // --help wins over the valid arguments around it, -C's directory not entered.
      {kc, {"--knot-intervals=9", "--help", "--version"}, 0, "Usage: knotcurve", ""},
      {kc, {"-C", "nowhere", "--help"}, 0, "Usage: knotcurve", ""},
      {pd, {"--version", "--"}, 0, "polydisperse (textrec tools)", ""},
      // Unknown arguments, however close to a known one.
      {kc, {"--foo"}, 2, "", "knotcurve: unknown argument '--foo'; see 'knotcurve --help'\n"},
      {kc, {"-h"}, 2, "", "knotcurve: unknown argument '-h'; see 'knotcurve --help'\n"},
      {kc, {""}, 2, "", "knotcurve: extra operand '' (knotcurve takes none); see 'knotcurve --help'\n"},
      {kc,
       {"--knot-intervalsX=4"},
       2,
       "",
       "knotcurve: unknown argument '--knot-intervalsX=4'; see 'knotcurve --help'\n"},
      {kc, {"--knot"}, 2, "", "knotcurve: unknown argument '--knot'; see 'knotcurve --help'\n"},
      {pd,
       {"cd.data"},
       2,
       "",
       "polydisperse: extra operand 'cd.data' (polydisperse takes none); see 'polydisperse --help'\n"},
      // polydisperse has no knot count.
      {pd,
       {"--knot-intervals=4"},
       2,
       "",
       "polydisperse: unknown argument '--knot-intervals=4'; see 'polydisperse --help'\n"},
      // A bad argument is not excused by --help before it.
      {kc, {"--help", "--foo"}, 2, "", "knotcurve: unknown argument '--foo'; see 'knotcurve --help'\n"},
      // "--" ends the options, and the tools take no operands.
      {kc,
       {"--", "--help"},
       2,
       "",
       "knotcurve: extra operand '--help' (knotcurve takes none); see 'knotcurve --help'\n"},
      {pd,
       {"--", "x"},
       2,
       "",
       "polydisperse: extra operand 'x' (polydisperse takes none); see 'polydisperse --help'\n"},
      // Malformed counts, in both spellings.
      {kc, {"--knot-intervals=0"}, 2, "", "knotcurve: bad value '0' for '--knot-intervals': " + bad_count},
      {kc,
       {"--knot-intervals", "2147483648"},
       2,
       "",
       "knotcurve: bad value '2147483648' for '--knot-intervals': " + bad_count},
      {kc, {"--knot-intervals="}, 2, "", "knotcurve: bad value '' for '--knot-intervals': " + bad_count},
      {kc, {"--knot-intervals", "--help"}, 2, "", "knotcurve: bad value '--help' for '--knot-intervals': " + bad_count},
      {kc,
       {"--knot-intervals"},
       2,
       "",
       "knotcurve: option '--knot-intervals' needs a value (N); see 'knotcurve --help'\n"},
      // '-' names a standard stream for the files but not for --used-knots, where it would
      // make a file of that name.
      {kc,
       {"--used-knots=-"},
       2,
       "",
       "knotcurve: bad value '-' for '--used-knots': it must be a file name (not '-'); see 'knotcurve --help'\n"},
      // A directory that cannot be entered is a usage error; nothing is created there or here.
      {kc,
       {"-C", "nowhere"},
       2,
       "",
       "knotcurve: cannot run in directory 'nowhere': No such file or directory; see 'knotcurve --help'\n"},
      {pd,
       {"--directory=cd.data"},
       2,
       "",
       "polydisperse: cannot run in directory 'cd.data': Not a directory; see 'polydisperse --help'\n"},
      {pd, {"-C"}, 2, "", "polydisperse: option '-C' needs a value (DIR); see 'polydisperse --help'\n"},
      // The first bad argument is reported, whatever follows.
      {kc,
       {"--knot-intervals=x", "-C", "nowhere"},
       2,
       "",
       "knotcurve: bad value 'x' for '--knot-intervals': " + bad_count},
      // Options that contradict each other, for a run and for --check alike; -C's
      // directory is not entered.
      {kc,
       {"--method=pchip", "--boundary=periodic"},
       2,
       "",
       "knotcurve: --boundary applies to --method=spline only; the other methods set their own end slopes; see "
       "'knotcurve --help'\n"},
      {kc,
       {"--check", "--method=makima", "--boundary=clamped=0,1"},
       2,
       "",
       "knotcurve: --boundary applies to --method=spline only; the other methods set their own end slopes; see "
       "'knotcurve --help'\n"},
      {kc,
       {"--input=-", "--at", "-"},
       2,
       "",
       "knotcurve: the knots (--input=-) and the abscissae (--at=-) cannot both come from standard input; see "
       "'knotcurve --help'\n"},
      {kc,
       {"--at=cd.data", "--samples=10"},
       2,
       "",
       "knotcurve: --samples and --grid place the samples, and --at evaluates at its abscissae instead; see "
       "'knotcurve --help'\n"},
      {kc,
       {"-C", "nowhere", "--check", "--grid=exact", "--at=cd.data"},
       2,
       "",
       "knotcurve: --samples and --grid place the samples, and --at evaluates at its abscissae instead; see "
       "'knotcurve --help'\n"},
      {kc, {"--method=steffen", "--boundary=periodic", "--help"}, 0, "Usage: knotcurve", ""},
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

// Each spelling of the count, with and without -C, runs the tool with that count in
// that directory; the golden outputs pin the bytes of such runs, this pins that the
// options reach the tool. The scratch directory holds a subdirectory "a b" (a name
// with a space, which a shell recipe would split) and "a b/c".
TEST(CommandLine, OptionsReachTheRun) {
  struct test_case {
    std::vector<std::string> arguments;
    std::string where;  // the directory whose pq.data the run writes, from the scratch directory
  };
  const test_case cases[] = {
      {{"--knot-intervals=1"}, "."},
      {{"--knot-intervals", "1"}, "."},
      {{"-C", "a b", "--knot-intervals=1"}, "a b"},
      {{"--knot-intervals=1", "--directory=a b"}, "a b"},
      {{"-Ca b", "--knot-intervals", "1", "--"}, "a b"},
      // Each -C is relative to the one before.
      {{"-C", "a b", "-C", "c", "--knot-intervals=1"}, "a b/c"},
      {{"-C", "a b/c", "-C", "..", "--knot-intervals=1"}, "a b"},
      // The last count counts.
      {{"--knot-intervals=7", "--knot-intervals=1"}, "."},
  };
  for (const test_case& c : cases) {
    std::string name;
    for (const std::string& a : c.arguments) name += " '" + a + "'";
    SCOPED_TRACE(name);
    const testsupport::scratch_dir dir;
    ASSERT_EQ(::mkdir((dir / "a b").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((dir / "a b/c").c_str(), 0777), 0);
    for (const char* place : {"cd.data", "a b/cd.data", "a b/c/cd.data"}) dir.write(place, "0 0 0\n1 0 1\n");
    const testsupport::child_result result = run_with(KNOTCURVE_PROGRAM, c.arguments, dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    for (const char* place : {".", "a b", "a b/c"}) {
      const std::string pq = std::string(place) + "/pq.data";
      EXPECT_EQ(dir.exists(pq), place == c.where) << pq;
    }
    const std::string curve = dir.read(c.where + "/pq.data");
    EXPECT_EQ(curve.substr(0, 35), "   9.99999975E-05   9.99999975E-05\n");
    EXPECT_EQ(curve.substr(curve.size() - 35), "  0.999953568      0.999953568    \n");
  }
}

// A failure in a run under -C names the directory on its location line, as given, so
// that a log of many runs tells them apart; without -C it names none.
TEST(CommandLine, AFailureNamesTheDirectoryOfTheRun) {
  struct test_case {
    std::vector<std::string> arguments;
    std::string want_ending;  // the end of the location line
  };
  const test_case cases[] = {
      {{"-C", "a b"}, ", running in 'a b'"},
      {{"-C", "a b", "-C", "c"}, ", running in 'a b/c'"},
      {{"--directory=a b/c"}, ", running in 'a b/c'"},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.want_ending);
    const testsupport::scratch_dir dir;
    ASSERT_EQ(::mkdir((dir / "a b").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((dir / "a b/c").c_str(), 0777), 0);
    for (const char* place : {"cd.data", "a b/cd.data", "a b/c/cd.data"}) dir.write(place, "0 0 0\n1 0 O.5\n");
    for (const bool with_directory : {true, false}) {
      const testsupport::child_result result =
          run_with(KNOTCURVE_PROGRAM, with_directory ? c.arguments : std::vector<std::string>{}, dir.path());
      EXPECT_EQ(result.exit_status, 2);
      const std::string location = result.err.substr(0, result.err.find('\n'));
      EXPECT_TRUE(location.starts_with("knotcurve: at ")) << location;
      if (with_directory) {
        EXPECT_TRUE(location.ends_with(c.want_ending)) << location;
      } else {
        EXPECT_EQ(location.find("running in"), std::string::npos) << location;
      }
      EXPECT_EQ(result.err.substr(result.err.find('\n') + 1),
                "textrec: cd.data:2: bad real number 'O.5' in item 3 of the record\n");
    }
  }
}

// Each tool's help fits a terminal of 80 columns.
TEST(CommandLine, HelpFitsEightyColumns) {
  for (const char* program : {KNOTCURVE_PROGRAM, POLYDISPERSE_PROGRAM}) {
    SCOPED_TRACE(program);
    const testsupport::scratch_dir dir;
    const testsupport::child_result result = run_with(program, {"--help"}, dir.path());
    std::size_t start = 0;
    while (start < result.out.size()) {
      const std::size_t end = result.out.find('\n', start);
      EXPECT_LT(end - start, 80u) << result.out.substr(start, end - start);
      start = end + 1;
    }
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
