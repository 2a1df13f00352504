// SPDX-License-Identifier: MIT
#include "polydisperse/progress_line.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

using namespace std::chrono_literals;
using clock_type = polydisperse::progress_line::clock;

// A pseudo-terminal: the master end the test reads, the slave end a program writes to.
class pseudo_terminal {
 public:
  pseudo_terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~pseudo_terminal() {
    close_slave();
    if (master_ >= 0) ::close(master_);
  }
  pseudo_terminal(const pseudo_terminal&) = delete;
  pseudo_terminal& operator=(const pseudo_terminal&) = delete;

  [[nodiscard]] bool usable() const { return slave_ >= 0; }
  [[nodiscard]] int slave() const { return slave_; }
  void close_slave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }
  // Everything written to the slave end until every copy of it is closed.
  std::string drain() const {
    std::string got;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return got;  // EIO once the slave end is closed everywhere
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

#define REQUIRE_PSEUDO_TERMINAL(terminal) \
  if (!(terminal).usable()) GTEST_SKIP() << "skipped: no pseudo-terminal on this machine"

std::string read_pipe(int fd) {
  std::string got;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

TEST(ProgressLine, Text) {
  struct test_case {
    polydisperse::run_progress state;
    clock_type::duration elapsed;
    std::string want;
  };
  const test_case cases[] = {
      {{2, 3, 1500}, 1s, "polydisperse: wavelength 2 of 3, 1500 rows/s"},
      {{1, 2147483647, 3}, 2s, "polydisperse: wavelength 1 of 2147483647, 1 rows/s"},
      // A run too young to time counts as one microsecond old.
      {{1, 1, 2}, 0s, "polydisperse: wavelength 1 of 1, 2000000 rows/s"},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(polydisperse::progress_line::text(c.state, c.elapsed), c.want);
  }
}

// The line as a terminal receives it: drawn at once, not again within a tenth of a
// second, then erased.
TEST(ProgressLine, RedrawsAtMostTenTimesASecondAndErases) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const clock_type::time_point start{};
  {
    polydisperse::progress_line line(ends[1], start);
    line.update({1, 2, 10}, start + 1s);
    line.update({1, 2, 20}, start + 1s + 99ms);  // too soon
    line.update({2, 2, 30}, start + 1s + 100ms);
    line.finish();
    line.finish();  // nothing left to erase
  }
  ::close(ends[1]);
  EXPECT_EQ(read_pipe(ends[0]),
            "\rpolydisperse: wavelength 1 of 2, 10 rows/s\033[K\r"
            "\rpolydisperse: wavelength 2 of 2, 27 rows/s\033[K\r"
            "\r\033[K");
  ::close(ends[0]);
}

TEST(ProgressLine, WantedOnlyOnATerminalThatIsNotStandardOutput) {
  pseudo_terminal terminal;
  REQUIRE_PSEUDO_TERMINAL(terminal);
  pseudo_terminal other;
  REQUIRE_PSEUDO_TERMINAL(other);
  const testsupport::scratch_dir dir;
  const int file = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  const int same_terminal = ::dup(terminal.slave());
  const int reopened = ::open(::ttyname(terminal.slave()), O_RDWR | O_NOCTTY);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);

  struct test_case {
    const char* name;
    int out;
    int err;
    bool want;
  };
  const test_case cases[] = {
      {"standard output a file", file, terminal.slave(), true},
      {"standard output another terminal", other.slave(), terminal.slave(), true},
      {"standard output closed", 1000, terminal.slave(), true},
      {"the same terminal through dup", same_terminal, terminal.slave(), false},
      {"the same terminal opened again", reopened, terminal.slave(), false},
      {"standard error a pipe", file, ends[1], false},
      {"standard error a file", terminal.slave(), file, false},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(polydisperse::progress_wanted(c.out, c.err), c.want);
  }
  for (const int fd : {file, same_terminal, reopened, ends[0], ends[1]}) ::close(fd);
}

struct terminal_run {
  int exit_status = -1;
  std::string shown;  // what the terminal received
};

// Runs polydisperse in dir with standard error on a fresh pseudo-terminal and standard
// output on the same terminal or in the file "standard-output" of dir.
terminal_run run_on_terminal(const testsupport::scratch_dir& dir, bool output_on_terminal) {
  pseudo_terminal terminal;
  terminal_run run;
  if (!terminal.usable()) return run;
  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    const int out = output_on_terminal ? terminal.slave()
                                       : ::open((dir / "standard-output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(terminal.slave(), 2);
    ::execl(POLYDISPERSE_PROGRAM, POLYDISPERSE_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  terminal.close_slave();
  run.shown = terminal.drain();
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

std::string example_file(const std::string& name) {
  std::ifstream in(std::string(EXAMPLE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The whole program with standard error on a terminal: the line is drawn and erased,
// and standard output gets exactly the bytes it gets without a terminal.
TEST(ProgressLine, ProgramOnATerminal) {
  REQUIRE_PSEUDO_TERMINAL(pseudo_terminal());
  const testsupport::scratch_dir dir;
  for (const char* input : {"wavein.dat", "DATA.IN", "WAVE.DAT", "ml.usrstruct"}) dir.write(input, example_file(input));
  const terminal_run run = run_on_terminal(dir, false);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.shown.rfind("\rpolydisperse: wavelength 1 of 3, ", 0), 0u) << run.shown;
  // The example's table holds one wavelength's rows, which the others reuse: the line
  // is erased, then the notice of the rows that kept earlier values takes its place.
  const std::string notice =
      "\r\033[Kpolydisperse: 8 rows of 'ml.usrstruct' kept earlier values, the first at the table's end after "
      "line 4; 'polydisperse --check' lists them\r\n";
  ASSERT_GE(run.shown.size(), notice.size());
  EXPECT_EQ(run.shown.substr(run.shown.size() - notice.size()), notice) << run.shown;
  EXPECT_EQ(dir.read("standard-output"), example_file("expected/standard-output.txt"));
}

// A run that fails after the line was drawn: its diagnostic starts at the beginning of
// the terminal's line, over the progress text, not behind it.
TEST(ProgressLine, DiagnosticOfAFailedRunStartsTheLine) {
  REQUIRE_PSEUDO_TERMINAL(pseudo_terminal());
  const testsupport::scratch_dir dir;
  dir.write("wavein.dat", "1 1 3\n");
  dir.write("DATA.IN", "1 1\n");
  dir.write("WAVE.DAT", "0.5\n");  // one wavelength of three
  dir.write("ml.usrstruct", "1 0 0 0 1.5 0 1\n");
  const terminal_run run = run_on_terminal(dir, false);
  EXPECT_EQ(run.exit_status, 2);
  // Cleared before the diagnostic, so that no rest of the line shows behind it.
  EXPECT_NE(run.shown.find("rows/s\033[K\r\r\033[Kpolydisperse: at "), std::string::npos) << run.shown;
}

// Standard output on the same terminal: the records alone, no progress line among them.
TEST(ProgressLine, NoneWhenStandardOutputIsTheSameTerminal) {
  REQUIRE_PSEUDO_TERMINAL(pseudo_terminal());
  const testsupport::scratch_dir dir;
  dir.write("wavein.dat", "1 1 2\n");
  dir.write("DATA.IN", "1 1\n");
  dir.write("WAVE.DAT", "1\n0.5\n");
  dir.write("ml.usrstruct", "1 0 0 0 1.5 0 1\n1 0 0 0 1.5 0 1\n");  // every row read whole: no notice
  const terminal_run run = run_on_terminal(dir, true);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.shown.find("polydisperse:"), std::string::npos) << run.shown;
  EXPECT_NE(run.shown.find("12.5679998"), std::string::npos) << run.shown;
}

}  // namespace
