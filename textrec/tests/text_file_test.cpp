// SPDX-License-Identifier: MIT
#include "textrec/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "io/text_file_access.h"
#include "test_records.h"
#include "testsupport.h"
#include "textrec/record_reader.h"
#include "textrec/record_writer.h"

namespace {

using namespace textrec;
using testsupport::run_in_child;
using testsupport::scratch_dir;
using textrec_tests::lines;
using textrec_tests::one;
using textrec_tests::two;

// ---- opening and closing

TEST(OpenOrCreate, CreatesAMissingFileEmptyWithPermissionsLessTheMask) {
  scratch_dir dir;
  // The mask belongs to the whole process, so it is put back once the file exists. 027 takes group
  // write and all access for others: 0666 less 027 is the 0640 expected below.
  const mode_t previous = ::umask(027);
  {
    text_file file = open_or_create(dir / "new.dat");
    EXPECT_EQ(file.access(), file_access::read_write);
    EXPECT_EQ(file.state(), end_state::at_end);
  }
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "new.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  // st_mode also carries the file type bits, so only the permission bits are compared.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(OpenOrCreate, RemovesTrailingBlanksOnlyFromTheName) {
  scratch_dir dir;
  {
    text_file file = open_or_create(dir.path() + "/ name.dat   ");
    EXPECT_EQ(file.name(), dir.path() + "/ name.dat");
  }
  // The blank in front is part of the name: the file is " name.dat", and no "name.dat" appears
  // beside it.
  EXPECT_TRUE(dir.exists(" name.dat"));
  EXPECT_FALSE(dir.exists("name.dat"));
}

// ---- opening for a role

// Forks a process that opens the FIFO `name` in the other direction: as a reader that
// copies all it reads into `copy` (in the working directory), or as a writer of `content`
// that then closes it. Returns its pid.
pid_t far_end_of_fifo(const std::string& name, bool reads, const std::string& content = {},
                      const std::string& copy = {}) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::alarm(10);
  const int fd = ::open(name.c_str(), reads ? O_RDONLY : O_WRONLY);
  if (fd < 0) ::_exit(125);
  if (!reads) {
    testsupport::write_fully(fd, content);
    ::_exit(0);
  }
  std::string got;
  char buffer[4096];
  for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0) ::_exit(125);
  testsupport::write_fully(out, got);
  ::_exit(0);
}

int wait_for(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OpenForARole, RegularFilesTakeTheUsualAttemptsStreamsOneDirection) {
  struct role_case {
    const char* name;
    const char* path;  // "" for a file "f.dat" in the scratch directory
    bool exists;       // for "f.dat": holds ten lines before the open
    file_role role;
    file_access access;
  };
  const role_case cases[] = {
      {"an existing regular input", "", true, file_role::input, file_access::read_write},
      {"a missing input is created", "", false, file_role::input, file_access::read_write},
      {"an existing regular output", "", true, file_role::output, file_access::read_write},
      {"a missing output is created", "", false, file_role::output, file_access::read_write},
      {"a character device as an input", "/dev/null", true, file_role::input, file_access::read},
      {"a character device as an output", "/dev/null", true, file_role::output, file_access::write},
  };
  for (const role_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    if (c.exists && *c.path == '\0') dir.write("f.dat", lines(10));
    const std::string path = *c.path == '\0' ? dir / "f.dat" : c.path;
    text_file file = open_or_create(path, c.role);
    EXPECT_EQ(file.access(), c.access);
    EXPECT_EQ(file.state(), c.exists && *c.path == '\0' ? end_state::before_end : end_state::at_end);
    close_text_file(file);
    if (*c.path == '\0') {
      EXPECT_EQ(dir.read("f.dat"), c.exists ? lines(10) : "");
    }
  }
}

// A library that opens a terminal for a session leader with no controlling terminal
// must not make it the process's controlling terminal: the process would then get the
// terminal's hang-up and its job-control signals.
TEST(OpenForARole, ATerminalOpenedByASessionLeaderDoesNotBecomeItsControllingTerminal) {
  scratch_dir dir;
  const std::function<text_file(const std::string&)> opens[] = {
      [](const std::string& path) { return open_existing_read_only(path); },
      [](const std::string& path) { return open_or_create(path, file_role::input); },
      [](const std::string& path) { return open_or_create(path, file_role::output); },
      [](const std::string& path) { return open_or_create(path); },
  };
  for (std::size_t i = 0; i < std::size(opens); ++i) {
    SCOPED_TRACE("opening " + std::to_string(i));
    const auto child = run_in_child(dir.path(), [&] {
      if (::setsid() < 0) std::_Exit(3);
      const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        testsupport::skip_child("no pseudo-terminal to open");
      }
      const std::string terminal = ::ptsname(master);
      text_file file = opens[i](terminal);
      if (!file.is_open()) std::_Exit(4);
      // With no controlling terminal, /dev/tty names none.
      if (::open("/dev/tty", O_RDWR | O_NOCTTY) >= 0) std::_Exit(5);
      close_text_file(file);
    });
    SKIP_IF_CHILD_SKIPPED(child);
    EXPECT_EQ(child.exit_status, 0) << child.err;
  }
}

TEST(OpenForARole, AFifoInputEndsWhenItsWriterCloses) {
  scratch_dir dir;
  const auto child = run_in_child(dir.path(), [] {
    ::alarm(10);
    if (::mkfifo("in.fifo", 0600) != 0) testsupport::skip_child("cannot make a FIFO");
    const pid_t writer = far_end_of_fifo("in.fifo", false, "1\n2\n");
    text_file input = open_or_create("in.fifo", file_role::input);
    if (input.access() != file_access::read) std::_Exit(4);  // no writer end of its own
    float values[3] = {};
    read_record(input, {values[0]});
    read_record(input, {values[1]});
    // Its writer gone, the FIFO ends: the third read meets the end instead of waiting.
    if (read_record_with_status(input, {values[2]}) != read_status::end_of_file) std::_Exit(5);
    if (values[0] != 1.0f || values[1] != 2.0f || wait_for(writer) != 0) std::_Exit(6);
  });
  SKIP_IF_CHILD_SKIPPED(child);
  EXPECT_EQ(child.exit_status, 0) << child.err;
}

TEST(OpenForARole, AFifoOutputHandsItsRecordsToItsReader) {
  scratch_dir dir;
  const auto child = run_in_child(dir.path(), [] {
    ::alarm(10);
    if (::mkfifo("out.fifo", 0600) != 0) testsupport::skip_child("cannot make a FIFO");
    const pid_t reader = far_end_of_fifo("out.fifo", true, {}, "copy");
    text_file output = open_or_create("out.fifo", file_role::output);
    if (output.access() != file_access::write) std::_Exit(4);  // no reader end of its own
    write_record(output, {1.0f});
    write_record(output, {2.0f});
    close_text_file(output);
    if (wait_for(reader) != 0) std::_Exit(5);
  });
  SKIP_IF_CHILD_SKIPPED(child);
  EXPECT_EQ(child.exit_status, 0) << child.err;
  EXPECT_EQ(dir.read("copy"), one + two);
}

TEST(CloseTextFile, ClosingTwiceOrNeverOpenedDoesNothing) {
  scratch_dir dir;
  text_file never_opened;
  close_text_file(never_opened);
  text_file file = open_or_create(dir / "out.dat");
  write_record(file, {1.0f});
  close_text_file(file);
  EXPECT_FALSE(file.is_open());
  // The handle is already closed here. The file still holds exactly one record afterwards, so the
  // second close neither writes the record again nor cuts it.
  close_text_file(file);
  EXPECT_EQ(dir.read("out.dat"), one);
}

TEST(CloseTextFile, ProcessEndFlushesAndClosesEveryFile) {
  scratch_dir dir;
  const auto child = run_in_child(dir.path(), [] {
    // Static, so the handle outlives this body and nothing here closes it. The record has to reach
    // the file through what runs when the child ends normally, hence the separate process.
    static text_file kept_open = open_or_create("kept.dat");
    write_record(kept_open, {1.0f});
    write_record(standard_output(), {2.0f});
  });
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(dir.read("kept.dat"), one);
  EXPECT_EQ(child.out, two);
}

// ---- the standard output channel

// The channel's handle lives as long as the process: a move from it or into it does not
// compile (one through a text_file& bound to it is a fatal failure, see fatal_test.cpp),
// and it is a text_file for every operation that takes one.
static_assert(!std::is_constructible_v<text_file, decltype(std::move(standard_output()))>);
static_assert(!std::is_assignable_v<text_file&, decltype(std::move(standard_output()))>);
static_assert(!std::is_assignable_v<decltype(standard_output()), text_file&&>);
// A swap moves a handle out and another in, so it has to be ruled out along with the two moves.
static_assert(!std::is_swappable_v<decltype(standard_output())>);
static_assert(std::is_convertible_v<decltype(standard_output()), text_file&>);

TEST(ConnectStandardOutput, LaterRecordsGoToTheNamedFileOnly) {
  scratch_dir dir;
  dir.write("pq.data", lines(50));
  dir.write("kept.data", lines(50));
  const auto child = run_in_child(dir.path(), [] {
    write_record(standard_output(), {1.0f});
    // Replaced by the next connection before any record is written. Its 50 lines survive, which
    // shows that connecting alone does not cut a file.
    connect_standard_output("kept.data");
    connect_standard_output("pq.data");
    write_record(standard_output(), {2.0f});
    write_record(standard_output(), {1.0f});
  });
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.out, one);
  // The first record after the connection replaces the 50 old lines, and the second follows it
  // instead of cutting again.
  EXPECT_EQ(dir.read("pq.data"), two + one);
  EXPECT_EQ(dir.read("kept.data"), lines(50)) << "connected but never written";
}

TEST(ConnectStandardOutput, KeepsWritingWhenStandardOutputIsThatFile) {
  scratch_dir dir;
  dir.write("pq.data", "earlier\n");
  const auto child = run_in_child(dir.path(), [] {
    const int fd = ::open("pq.data", O_WRONLY | O_APPEND);
    // Status 3 marks a failed setup, apart from the 2 that the fatal failures in this file's cases
    // end with.
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(3);
    write_record(standard_output(), {1.0f});
    connect_standard_output("pq.data");
    write_record(standard_output(), {2.0f});
  });
  EXPECT_EQ(child.exit_status, 0);
  // Unlike in the test above, the old content must stay: the file is already standard output, so
  // cutting it at the connection or the next record would lose "earlier" and the first record.
  EXPECT_EQ(dir.read("pq.data"), "earlier\n" + one + two);
}

// ---- one file open twice

TEST(SameFile, IsWrittenOnlyWhileNoOtherOpenFileIsIt) {
  struct same_file_case {
    const char* name;
    std::function<void()> body;  // in a directory holding "rw.txt" (10 records) and a link "alias.txt" to it
    int exit_status;
    std::string message;  // the message line; "" for none
    std::string content;  // of "rw.txt" after the run
  };
  const same_file_case cases[] = {
      {"read through one handle while writing through another",
       [] {
         text_file reading = open_existing_read_only("rw.txt");
         text_file writing = open_or_create("rw.txt");
         float value = 0.0f;
         read_record(reading, {value});
         write_record(writing, {1.0f});
       },
       2, "textrec: 'rw.txt' is the same file as 'rw.txt', which this run reads\n", lines(10)},
      {"two handles that write, by a link",
       [] {
         text_file first = open_or_create("rw.txt");
         text_file second = open_or_create("alias.txt");
         write_record(first, {1.0f});
       },
       2, "textrec: 'rw.txt' is the same file as 'alias.txt', which this run reads\n", lines(10)},
      {"a file written, then opened again",
       [] {
         text_file writing = open_or_create("rw.txt");
         write_record(writing, {1.0f});
         text_file reading = open_existing_read_only("alias.txt");
       },
       2, "textrec: 'alias.txt' is the same file as 'rw.txt', which this run writes\n", one},
      {"a file written while standard output appends to it",
       [] {
         ::dup2(::open("alias.txt", O_WRONLY | O_APPEND), STDOUT_FILENO);
         // The channel as made on this standard output: made earlier in the parent, it
         // still holds the identity the parent's standard output had then.
         struct stat info {};
         ::fstat(STDOUT_FILENO, &info);
         detail::open_file& channel = *detail::file_of(standard_output());
         channel.regular = true;
         channel.device = info.st_dev;
         channel.inode = info.st_ino;
         text_file writing = open_or_create("rw.txt");
         write_record(writing, {1.0f});
       },
       2, "textrec: 'rw.txt' is the same file as standard output, which this run writes\n", lines(10)},
      // Connected to a named file, the channel is an output before its first record too.
      {"a file written while the standard output channel is connected to it",
       [] {
         connect_standard_output("alias.txt");
         text_file writing = open_or_create("rw.txt");
         write_record(writing, {1.0f});
       },
       2, "textrec: 'rw.txt' is the same file as 'alias.txt', which this run writes\n", lines(10)},
      {"an input opened after the standard output channel is connected to it",
       [] {
         connect_standard_output("alias.txt");
         text_file reading = open_existing_read_only("rw.txt");
         write_record(standard_output(), {1.0f});
       },
       2, "textrec: 'alias.txt' is the same file as 'rw.txt', which this run reads\n", lines(10)},
      // what destroys nothing goes on as before
      {"two handles that only read",
       [] {
         text_file first = open_existing_read_only("rw.txt");
         text_file second = open_or_create("alias.txt");
         float a = 0.0f;
         float b = 0.0f;
         read_record(first, {a});
         read_record(second, {b});
         if (a != b) std::_Exit(4);
       },
       0, "", lines(10)},
      {"written after the other handle is closed",
       [] {
         text_file reading = open_existing_read_only("rw.txt");
         close_text_file(reading);
         text_file writing = open_or_create("alias.txt");
         write_record(writing, {1.0f});
       },
       0, "", one},
  };
  for (const same_file_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    dir.write("rw.txt", lines(10));
    ::symlink("rw.txt", (dir / "alias.txt").c_str());
    const auto child = run_in_child(dir.path(), c.body);
    EXPECT_EQ(child.exit_status, c.exit_status) << child.err;
    if (c.message.empty()) {
      EXPECT_EQ(child.err, "");
    } else {
      EXPECT_EQ(child.err.substr(child.err.find('\n') + 1), c.message);
    }
    EXPECT_EQ(dir.read("rw.txt"), c.content) << "a refused write cuts and writes nothing";
  }
}

}  // namespace
