// SPDX-License-Identifier: MIT
// The line a run adds when a person watches standard error: through a pseudo-terminal.
// With standard error in a file nothing is added (imperfect_inputs_test runs every
// case so and wants standard error empty).
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

struct terminal_run {
  int exit_status = -1;
  std::string shown;  // what the terminal received
};

// Runs program in dir with standard error (and input) on a fresh pseudo-terminal and
// standard output in dir's file "standard-output"; nothing when no pseudo-terminal can be had.
std::optional<terminal_run> run_on_terminal(const std::string& program, const std::vector<std::string>& arguments,
                                            const std::string& dir) {
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return std::nullopt;
  if (child == 0) {
    const int out = ::open((dir + "/standard-output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  terminal_run run;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the child's side is closed
    run.shown.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

void copy_inputs(const std::string& name, const fs::path& to) {
  fs::create_directories(to);
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(IMPERFECT_DIR) / name)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
  }
}

std::string file_content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(TerminalNotice, ARunSaysWhatItPassedOver) {
  struct test_case {
    std::string inputs;  // a case of cli/tests/imperfect, copied to "run dir" in the scratch directory
    std::string program;
    std::vector<std::string> arguments;  // run from the scratch directory
    std::string want;                    // the last line the terminal shows, without its "\r\n"
  };
  const test_case cases[] = {
      {"pd-typo",
       POLYDISPERSE_PROGRAM,
       {"-C", "run dir"},
       "polydisperse: 1 row of 'ml.usrstruct' kept earlier values, the first at line 2; "
       "'polydisperse -C 'run dir' --check' lists them"},
      {"pd-decimal-comma",
       POLYDISPERSE_PROGRAM,
       {"-C", "run dir"},
       "polydisperse: 1 row of 'ml.usrstruct' was not one line of seven values, the first at line 3; "
       "'polydisperse -C 'run dir' --check' lists them"},
      {"pd-six-values",
       POLYDISPERSE_PROGRAM,
       {"-C", "run dir"},
       "polydisperse: 1 row of 'ml.usrstruct' kept earlier values, the first at the table's end after line 12, "
       "and 1 row was not one line of seven values; 'polydisperse -C 'run dir' --check' lists them"},
      {"pd-short-table",
       POLYDISPERSE_PROGRAM,
       {"--directory=run dir"},
       "polydisperse: 2 rows of 'ml.usrstruct' kept earlier values, the first at the table's end after line 10; "
       "'polydisperse -C 'run dir' --check' lists them"},
      {"kc-extra-knots",
       KNOTCURVE_PROGRAM,
       {"-C", "run dir"},
       "knotcurve: 'cd.data' holds 2 more knots than the 5 this run read, the first at line 6; "
       "'knotcurve -C 'run dir' --check' lists them"},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.inputs);
    const testsupport::scratch_dir dir;
    copy_inputs(c.inputs, fs::path(dir.path()) / "run dir");
    const std::optional<terminal_run> run = run_on_terminal(c.program, c.arguments, dir.path());
    if (!run) GTEST_SKIP() << "skipped: no pseudo-terminal on this machine";
    EXPECT_EQ(run->exit_status, 0) << run->shown;
    const std::string ending = c.want + "\r\n";
    ASSERT_GE(run->shown.size(), ending.size()) << run->shown;
    EXPECT_EQ(run->shown.substr(run->shown.size() - ending.size()), ending) << run->shown;
    // The notice only adds to standard error: the records are those of every run.
    EXPECT_EQ(file_content(fs::path(dir.path()) / "standard-output"),
              file_content(fs::path(IMPERFECT_DIR) / c.inputs / "expected/standard-output.txt"));
  }
}

// Clean inputs and a run that reads every knot say nothing more on a terminal.
TEST(TerminalNotice, NothingWhenNothingWasPassedOver) {
  struct test_case {
    std::string inputs;
    std::string program;
    std::vector<std::string> arguments;
  };
  const test_case cases[] = {
      {"kc-clean", KNOTCURVE_PROGRAM, {"-C", "run dir"}},
      {"kc-extra-knots", KNOTCURVE_PROGRAM, {"-C", "run dir", "--knot-intervals=all"}},
      {"pd-extra-rows", POLYDISPERSE_PROGRAM, {"-C", "run dir"}},  // rows past the last a run reads are no harm to it
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.inputs);
    const testsupport::scratch_dir dir;
    copy_inputs(c.inputs, fs::path(dir.path()) / "run dir");
    const std::optional<terminal_run> run = run_on_terminal(c.program, c.arguments, dir.path());
    if (!run) GTEST_SKIP() << "skipped: no pseudo-terminal on this machine";
    EXPECT_EQ(run->exit_status, 0) << run->shown;
    EXPECT_EQ(run->shown.find("lists them"), std::string::npos) << run->shown;
  }
}

}  // namespace
