// SPDX-License-Identifier: MIT
// The forms that return: each failure of the fatal ones with its errno and text, memory
// and adopted descriptors read as files, and the refusal asked for ahead.
#include "textrec/record_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "testsupport.h"
#include "textrec/fatal.h"
#include "textrec/record_reader.h"
#include "textrec/record_writer.h"

namespace {

using namespace textrec;
using testsupport::run_in_child;
using testsupport::scratch_dir;

// What a returning form gave: the errno to branch on and the message. The reads give a
// read_status, not an errno: 0 stands there.
struct returned {
  // Holds -1 where a step before the one under test went wrong: no case expects that value, so the
  // comparison fails instead of passing for another reason.
  int error = 0;
  std::string message;
};
// The opening cases pass an opened_file here too: only its errno and message are kept, and the
// file itself goes at the end of the full expression.
returned of(const io_status& status) { return {status.error, status.message}; }

// Each failure the fatal forms end the process with, through both forms: the form that
// returns gives, with the process going on, the errno and the very text the fatal one
// prints on its second line before it exits with status 2.
struct failure_case {
  const char* name;
  // Runs in the test process with its full rights, before either child starts. Left empty where
  // the case needs nothing on disk.
  std::function<void(const scratch_dir&)> fixture;
  bool unprivileged;                  // run as "nobody": root passes every permission
  // Runs in a child whose working directory is the scratch directory, so bare names such as
  // "missing.dat" find the fixture's files and appear bare in the message.
  std::function<returned()> returns;  // the returning form
  std::function<void()> fatal;        // the same through the fatal form
  int error;
  // The text without the "textrec: " that the fatal form puts before it.
  std::string message;
};

// Mode 0777 on the directory lets the unprivileged child reach it and create files there, so a
// refusal can come only from the modes of the two files: 0 for one, 0444 for the other. The test
// sets the directory back to 0700 after both children.
void files_nobody_may_touch(const scratch_dir& dir) {
  ::chmod(dir.path().c_str(), 0777);
  dir.write("secret.dat", "1\n");
  ::chmod((dir / "secret.dat").c_str(), 0);
  dir.write("read-only.dat", "1\n");
  ::chmod((dir / "read-only.dat").c_str(), 0444);
}

// A failed assertion leaves only this function; the test records it and goes on with the case.
void make_fifo(const scratch_dir& dir) { ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); }

// The FIFO opened as an output while a reader holds it, then left by that reader: the
// next record meets no reader. (SIGPIPE is ignored, as adopt_process_policies has it.)
int fifo_reader_gone() {
  // With the default action the signal would kill the child at the write, and no EPIPE would be
  // left to report. It is set inside the child, so the test process keeps its own handling.
  std::signal(SIGPIPE, SIG_IGN);
  // Without O_NONBLOCK this open would wait for a writer, which the same process opens only
  // afterwards.
  return ::open("fifo", O_RDONLY | O_NONBLOCK);
}

// Asks for the first `values` of two items, which must be 0 to 2, as the span is not checked
// against the array. The status is dropped, since the message alone tells the failure. Opening
// uses the fatal form: the fixture has made the file, so only the read is under test.
std::string read_message(const char* name, int values) {
  text_file file = open_existing_read_only(name);
  float x[2] = {};
  const record_item both[] = {x[0], x[1]};
  std::string message;
  (void)read_record_with_message(file, std::span<const record_item>(both, static_cast<std::size_t>(values)), message);
  return message;
}

// The same request as read_message, ended by the process exit where that one returns a message.
void read_fatally(const char* name, int values) {
  text_file file = open_existing_read_only(name);
  float x[2] = {};
  const record_item both[] = {x[0], x[1]};
  read_record(file, std::span<const record_item>(both, static_cast<std::size_t>(values)));
}

// The length is given because a constructor from a plain C string would stop at the NUL and leave
// the name "a". The seven characters count the NUL, and the message shows it as a backslash and a
// 0.
const std::string_view name_with_nul("a\0b.dat", 7);

// The members stand in the order of failure_case. Both forms of a case must take the same steps,
// because one expected errno and one text serve for the two.
const failure_case cases[] = {
    {"a missing file",
     {},
     false,
     [] { return of(try_open_existing_read_only("missing.dat")); },
     [] { (void)open_existing_read_only("missing.dat"); },
     ENOENT,
     "missing.dat: cannot open for reading: No such file or directory"},
    {"a missing directory on the way",
     {},
     false,
     [] { return of(try_open_or_create("none/out.dat", file_role::output)); },
     [] { (void)open_or_create("none/out.dat", file_role::output); },
     ENOENT,
     "none/out.dat: cannot open or create: No such file or directory"},
    {"a name holding a NUL",
     {},
     false,
     [] { return of(try_open_existing_read_only(name_with_nul)); },
     [] { (void)open_existing_read_only(name_with_nul); },
     EINVAL,
     "a\\0b.dat: cannot open for reading: Invalid argument"},
    {"a directory as an output", [](const scratch_dir& dir) { std::filesystem::create_directory(dir / "d"); }, false,
     [] { return of(try_open_or_create("d", file_role::output)); },
     [] { (void)open_or_create("d", file_role::output); }, EISDIR, "d: cannot open or create: Is a directory"},
    {"permission denied", files_nobody_may_touch, true, [] { return of(try_open_existing_read_only("secret.dat")); },
     [] { (void)open_existing_read_only("secret.dat"); }, EACCES,
     "secret.dat: cannot open for reading: Permission denied"},
    {"a bad value", [](const scratch_dir& dir) { dir.write("bad.dat", "1\nO.5\n"); }, false,
     [] {
       text_file file = open_existing_read_only("bad.dat");
       float x = 0.0f;
       read_record(file, {x});
       std::string message;
       (void)read_record_with_message(file, {x}, message);
       return returned{0, message};
     },
     [] {
       text_file file = open_existing_read_only("bad.dat");
       float x = 0.0f;
       read_record(file, {x});
       read_record(file, {x});
     },
     0, "bad.dat:2: bad real number 'O.5' in item 1 of the record"},
    {"a short record", [](const scratch_dir& dir) { dir.write("short.dat", "1\n"); }, false,
     [] {
       return returned{0, read_message("short.dat", 2)};
     },
     [] { read_fatally("short.dat", 2); }, 0, "short.dat:1: end of file before item 2 of the record"},
    {"a full device at a write",
     {},
     false,
     [] {
       // Opening this device succeeds; it is writing to it that gives ENOSPC. Here the handover is
       // left as it is, and the failure comes out of the write itself.
       opened_file full = try_open_or_create("/dev/full", file_role::output);
       return of(try_write_record(full.file, {1.0f}));
     },
     [] {
       text_file full = open_or_create("/dev/full", file_role::output);
       write_record(full, {1.0f});
     },
     ENOSPC,
     "/dev/full: No space left on device"},
    {"a full device at the close",
     {},
     false,
     [] {
       // Handed over in blocks, one short record waits in the buffer, so the write succeeds and
       // the device is first met at the close. The setting ends with the child.
       set_output_handover(output_handover::blocks);
       opened_file full = try_open_or_create("/dev/full", file_role::output);
       // A failure at the write would carry the same errno and text as one at the close, so it has
       // to be told apart here.
       if (!try_write_record(full.file, {1.0f}).ok()) return returned{-1, "the write failed"};
       return of(try_close(full.file));
     },
     [] {
       set_output_handover(output_handover::blocks);
       text_file full = open_or_create("/dev/full", file_role::output);
       write_record(full, {1.0f});
       close_text_file(full);
     },
     ENOSPC,
     "/dev/full: No space left on device"},
    {"a FIFO whose reader has gone", make_fifo, false,
     [] {
       const int reader = fifo_reader_gone();
       // The order matters: the reader is open before this, since opening a FIFO for writing needs
       // one, and it is closed before the write, so that the write finds nobody.
       opened_file fifo = try_open_or_create("fifo", file_role::output);
       ::close(reader);
       return of(try_write_record(fifo.file, {1.0f}));
     },
     [] {
       const int reader = fifo_reader_gone();
       text_file fifo = open_or_create("fifo", file_role::output);
       ::close(reader);
       write_record(fifo, {1.0f});
     },
     EPIPE, "fifo: Broken pipe"},
    {"a file that is not open",
     {},
     false,
     [] {
       // A file never opened has no name, hence a message without the usual name and colon in
       // front.
       text_file closed;
       return of(try_write_record(closed, {1.0f}));
     },
     [] {
       text_file closed;
       write_record(closed, {1.0f});
     },
     EBADF,
     "file is not open"},
    {"a file opened for reading only", files_nobody_may_touch, true,
     [] {
       // The open reports nothing to check here: a file that may be read but not written still
       // opens, and the reason is kept until the first write, whose message gives it.
       opened_file file = try_open_or_create("read-only.dat", file_role::output);
       return of(try_write_record(file.file, {1.0f}));
     },
     [] {
       text_file file = open_or_create("read-only.dat", file_role::output);
       write_record(file, {1.0f});
     },
     EACCES, "read-only.dat: cannot write: it could not be opened for writing: Permission denied"},
    {"a file opened read-only on purpose", [](const scratch_dir& dir) { dir.write("in.dat", "1\n"); }, false,
     [] {
       opened_file file = try_open_existing_read_only("in.dat");
       return of(try_write_record(file.file, {1.0f}));
     },
     [] {
       text_file file = open_existing_read_only("in.dat");
       write_record(file, {1.0f});
     },
     EBADF, "in.dat: file opened for reading only"},
    {"the same file read and written", [](const scratch_dir& dir) { dir.write("rw.dat", "1\n"); }, false,
     [] {
       // Has to stay open until the write below: it is the run's reading of the file that makes
       // the write refused. The clash shows at the write, not when the output is opened.
       opened_file reading = try_open_existing_read_only("rw.dat");
       opened_file writing = try_open_or_create("rw.dat", file_role::output);
       return of(try_write_record(writing.file, {1.0f}));
     },
     [] {
       text_file reading = open_existing_read_only("rw.dat");
       text_file writing = open_or_create("rw.dat", file_role::output);
       write_record(writing, {1.0f});
     },
     EBUSY, "'rw.dat' is the same file as 'rw.dat', which this run reads"},
    {"a file written, then opened again", [](const scratch_dir&) {}, false,
     [] {
       // The reverse of the case before: after a record is written, the refusal comes at the
       // opening for reading, while the output is still open.
       opened_file writing = try_open_or_create("w.dat", file_role::output);
       if (!try_write_record(writing.file, {1.0f}).ok()) return returned{-1, "the write failed"};
       return of(try_open_existing_read_only("w.dat"));
     },
     [] {
       text_file writing = open_or_create("w.dat", file_role::output);
       write_record(writing, {1.0f});
       (void)open_existing_read_only("w.dat");
     },
     EBUSY, "'w.dat' is the same file as 'w.dat', which this run writes"},
};

TEST(RecordIo, EachFailureReturnsTheTextTheFatalFormPrints) {
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, shared by its two children: the fatal one runs second and
    // finds what the returning one left, such as w.dat.
    scratch_dir dir;
    if (c.fixture) c.fixture(dir);
    const auto returning = run_in_child(dir.path(), [&] {
      // Rights are dropped in the child only, so the test process can still restore the
      // directory's mode and go on to the next case.
      if (c.unprivileged) testsupport::drop_privileges();
      const returned got = c.returns();
      std::printf("%d %s\n", got.error, got.message.c_str());
      // Printed after the failure, this line proves that the returning form let the process go on.
      std::printf("alive\n");
    });
    const auto fatal = run_in_child(dir.path(), [&] {
      if (c.unprivileged) testsupport::drop_privileges();
      c.fatal();
    });
    ::chmod(dir.path().c_str(), 0700);
    // A skip returns from the test body, so the cases after this one are not run either.
    if (returning.skipped() || fatal.skipped()) {
      GTEST_SKIP() << returning.err << fatal.err;
    }
    EXPECT_EQ(returning.exit_status, 0) << returning.err;
    EXPECT_EQ(returning.out, std::to_string(c.error) + " " + c.message + "\nalive\n");
    EXPECT_EQ(fatal.exit_status, fatal_exit_status);
    // If the text has no line feed, npos + 1 wraps to 0 and the whole text is compared below,
    // which then fails with all of it shown.
    const std::size_t second_line = fatal.err.find('\n') + 1;
    // The first line names the calling source file. The line number after the colon is left out of
    // the check, so cases can move within the file.
    EXPECT_TRUE(fatal.err.starts_with("textrec_tests: at record_io_test.cpp:")) << fatal.err;
    // Compared to the very end, so anything printed after the message fails too.
    EXPECT_EQ(fatal.err.substr(second_line), "textrec: " + c.message + "\n");
  }
}

TEST(RecordIo, ASuccessIsNoErrorAndNoMessage) {
  scratch_dir dir;
  opened_file file = try_open_or_create(dir / "out.dat", file_role::output);
  EXPECT_TRUE(file.ok());
  EXPECT_EQ(file.error, 0);
  EXPECT_EQ(file.message, "");
  const io_status written = try_write_record(file.file, {1.0f});
  EXPECT_TRUE(written.ok() && written.error == 0 && written.message.empty()) << written.message;
  const io_status closed = try_close(file.file);
  EXPECT_TRUE(closed.ok() && closed.error == 0 && closed.message.empty()) << closed.message;
}

TEST(RecordIo, AMemoryBufferReadsAsAFileOfThatName) {
  scratch_dir dir;
  const std::string text = "1 2\n3,4\nO.5\n";
  dir.write("table.dat", text);
  const auto read_all = [](text_file& file) {
    std::string seen;
    float a = 0.0f;
    float b = 0.0f;
    std::string message;
    while (read_record_with_message(file, {a, b}, message) == read_status::ok) {
      seen += std::to_string(a) + " " + std::to_string(b) + "\n";
    }
    return seen + message;
  };
  // The buffer takes the path of the real file, since the messages of the two reads can be equal
  // only if the names are.
  opened_file memory = open_memory(text, dir / "table.dat");
  ASSERT_TRUE(memory.ok()) << memory.message;
  EXPECT_EQ(memory.file.access(), file_access::read);
  text_file named = open_existing_read_only(dir / "table.dat");
  const std::string from_memory = read_all(memory.file);
  EXPECT_EQ(from_memory, read_all(named));
  EXPECT_NE(from_memory.find(":3: bad real number 'O.5' in item 1 of the record"), std::string::npos) << from_memory;
  EXPECT_EQ(try_write_record(memory.file, {1.0f}).message, dir / "table.dat" + ": file opened for reading only");
  // A name longer than the system gives a memory file of its own is no failure.
  const std::string long_name = std::string(300, 'n') + ".dat";
  opened_file named_long = open_memory("7\n", long_name);
  ASSERT_TRUE(named_long.ok()) << named_long.message;
  // All 304 characters are kept: a shorter name inside the system must not show in the file's own.
  EXPECT_EQ(named_long.file.name(), long_name);
  float seven = 0.0f;
  read_record(named_long.file, {seven});
  EXPECT_EQ(seven, 7.0f);
}

TEST(RecordIo, AnAdoptedDescriptorIsReadAndWrittenInItsRoleAndClosedWithTheFile) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Written before the descriptors are adopted. Four bytes fit in the pipe, so this does not wait
  // for a reader.
  ASSERT_EQ(::write(ends[1], "2.5\n", 4), 4);
  // From here the files own both ends, and the test must not close them itself.
  opened_file reading = adopt_descriptor(ends[0], "pipe in", file_role::input);
  opened_file writing = adopt_descriptor(ends[1], "pipe out", file_role::output);
  ASSERT_TRUE(reading.ok() && writing.ok()) << reading.message << writing.message;
  EXPECT_TRUE(try_write_record(writing.file, {1.0f}).ok());
  // Must come before the last read: a pipe gives end of file only when its write end is closed,
  // and until then that read would wait for more.
  EXPECT_TRUE(try_close(writing.file).ok());
  float x = 0.0f;
  float y = 0.0f;
  std::string message;
  EXPECT_EQ(read_record_with_message(reading.file, {x}, message), read_status::ok);
  EXPECT_EQ(read_record_with_message(reading.file, {y}, message), read_status::ok) << message;
  EXPECT_EQ(x, 2.5f);
  EXPECT_EQ(y, 1.0f);
  EXPECT_EQ(read_record_with_message(reading.file, {y}, message), read_status::end_of_file)
      << "the write end went with its file";
  // A bad descriptor is reported by the adoption itself, not left for the first read.
  const opened_file nothing = adopt_descriptor(-1, "nothing", file_role::input);
  EXPECT_EQ(nothing.error, EBADF);
  EXPECT_EQ(nothing.message, "nothing: Bad file descriptor");
}

TEST(RecordIo, WriteRefusalTellsWithoutCuttingOrWriting) {
  scratch_dir dir;
  dir.write("kept.dat", "1\n2\n");
  opened_file reading = try_open_existing_read_only(dir / "kept.dat");
  // Opening as an output leaves the contents alone, as the last check of this test shows.
  opened_file writing = try_open_or_create(dir / "kept.dat", file_role::output);
  EXPECT_EQ(write_refusal(reading.file).message, dir / "kept.dat" + ": file opened for reading only");
  EXPECT_EQ(write_refusal(reading.file).error, EBADF);
  EXPECT_NE(write_refusal(writing.file).message.find("is the same file as"), std::string::npos);
  EXPECT_EQ(write_refusal(writing.file).error, EBUSY);
  // Ends the clash: the answer follows the files open at the moment of asking, so the same output,
  // refused with EBUSY a line before, may now be written.
  EXPECT_TRUE(try_close(reading.file).ok());
  EXPECT_TRUE(write_refusal(writing.file).ok());
  EXPECT_EQ(dir.read("kept.dat"), "1\n2\n") << "asking changes nothing";
}

}  // namespace
