// SPDX-License-Identifier: MIT
#include "textrec/fatal.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "reader_messages.h"
#include "test_records.h"
#include "testsupport.h"
#include "textrec/record_reader.h"
#include "textrec/record_writer.h"
#include "textrec/text_file.h"

namespace {

using namespace textrec;
using testsupport::run_in_child;
using testsupport::scratch_dir;
using textrec_tests::one;
using textrec_tests::two;

// The location line of a failure at `line` of this file.
std::string located(int line) { return textrec_tests::location_line("fatal_test.cpp", line); }

// ---- fatal failures

TEST(FatalFailure, MissingFileOpenedReadOnly) {
  scratch_dir dir;
  const int line = __LINE__ + 1;
  const auto child = run_in_child(dir.path(), [] { text_file file = open_existing_read_only("cd.data"); });
  EXPECT_EQ(child.exit_status, fatal_exit_status);
  EXPECT_EQ(child.err, located(line) + "textrec: cd.data: cannot open for reading: No such file or directory\n");
  EXPECT_FALSE(dir.exists("cd.data"));
}

TEST(FatalFailure, KeepsEveryRecordWrittenBeforeIt) {
  scratch_dir dir;
  dir.write("empty.dat", "");
  const int line = __LINE__ + 8;
  const auto child = run_in_child(dir.path(), [] {
    text_file out = open_or_create("out.dat");
    text_file empty = open_existing_read_only("empty.dat");
    write_record(out, {1.0f});
    write_record(out, {2.0f});
    write_record(standard_output(), {1.0f});
    float value = 0.0f;
    read_record(empty, {value});
  });
  EXPECT_EQ(child.exit_status, fatal_exit_status);
  EXPECT_EQ(child.err, located(line) + "textrec: empty.dat: the file is empty\n");
  EXPECT_EQ(dir.read("out.dat"), one + two);
  EXPECT_EQ(child.out, one);
}

TEST(FatalFailure, EachFailureSaysWhatWentWrong) {
  struct failure_case {
    const char* name;
    std::string content;  // of "in.dat"
    std::function<void()> body;
    std::string message;
    const char* location = "at fatal_test.cpp:";  // the start of the location line after the program's name
  };
  const failure_case cases[] = {
      {"write to a file opened for reading", "1\n",
       [] {
         text_file file = open_existing_read_only("in.dat");
         write_record(file, {1.0f});
       },
       "in.dat: file opened for reading only"},
      {"read of the standard output channel", "",
       [] {
         float value = 0.0f;
         read_record(standard_output(), {value});
       },
       "standard output: file opened for writing only"},
      {"name longer than its capacity", "", [] { (void)numbered_name(10000, "struct.dat", 14); },
       "end of record passed: the name '10000struct.dat' needs 15 characters, the record holds 14"},
      {"open of a directory", "", [] { text_file file = open_or_create("."); },
       ".: cannot open or create: Is a directory"},
      {"a name the system cannot take", "", [] { text_file file = open_or_create(std::string_view("in.dat\0x", 8)); },
       "in.dat\\0x: cannot open or create: Invalid argument"},
      // a diagnostic stays one line whatever the name holds
      {"control characters in a name", "",
       [] { text_file file = open_existing_read_only("no such\ndirectory/\x1b[2Jin.dat"); },
       "no such\\ndirectory/\\x1B[2Jin.dat: cannot open for reading: No such file or directory"},
      {"control characters in the name of a file the reader's message names", "",
       [] {
         std::fclose(std::fopen("in\tdat", "w"));
         text_file file = open_existing_read_only("in\tdat");
         float value = 0.0f;
         read_record(file, {value});
       },
       "in\\tdat: the file is empty"},
      // the channel's handle lives as long as the process; a moved-from channel would
      // leave connect_standard_output a null file
      {"a move from the standard output channel through a reference", "",
       [] {
         text_file& channel = standard_output();
         text_file taken = std::move(channel);
         connect_standard_output("pq.data");
       },
       "the standard output channel cannot be moved", "at a move of the standard output channel\n"},
      {"a move into the standard output channel through a reference", "",
       [] {
         text_file& channel = standard_output();
         channel = open_or_create("in.dat");
       },
       "the standard output channel cannot be moved", "at a move of the standard output channel\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    dir.write("in.dat", c.content);
    const auto child = run_in_child(dir.path(), c.body);
    EXPECT_EQ(child.exit_status, fatal_exit_status);
    const std::size_t second_line = child.err.find('\n') + 1;
    EXPECT_EQ(child.err.substr(0, second_line).find(std::string("textrec_tests: ") + c.location), 0u) << child.err;
    EXPECT_EQ(child.err.substr(second_line), "textrec: " + c.message + "\n");
  }
}

// Every message of the reader's table as the fatal read reports it.
class FatalRead : public testing::TestWithParam<textrec_tests::reader_message_case> {};

TEST_P(FatalRead, ReportsTheReadersMessage) {
  const textrec_tests::reader_message_case& c = GetParam();
  scratch_dir dir;
  dir.write("in.dat", c.content);
  const auto child = run_in_child(dir.path(), [&c] {
    text_file file = open_existing_read_only("in.dat");
    std::vector<float> reals;
    std::vector<std::int32_t> counts;
    const std::vector<record_item> items = textrec_tests::items_of(c, reals, counts);
    for (int i = 1; i < c.reads; ++i) (void)read_record_with_status(file, items);
    read_record(file, items);
  });
  EXPECT_EQ(child.exit_status, fatal_exit_status);
  const std::size_t second_line = child.err.find('\n') + 1;
  EXPECT_EQ(child.err.substr(0, second_line).find("textrec_tests: at fatal_test.cpp:"), 0u) << child.err;
  EXPECT_EQ(child.err.substr(second_line), "textrec: " + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(EveryMessage, FatalRead, testing::ValuesIn(textrec_tests::reader_message_cases()),
                         textrec_tests::test_name);

// An allocation that fails while the list of open files is held (the name of the other
// file, copied for the same-file message) takes the fatal path, which closes every listed
// file: the run must end with the memory message, not wait for the list for ever.
TEST(FatalFailure, MemoryRunningOutWhileTheOpenFilesAreSearched) {
  scratch_dir dir;
  dir.write("an input with a name too long to be held inline.dat", "1\n");
  ASSERT_EQ(::symlink("an input with a name too long to be held inline.dat", (dir.path() + "/out.dat").c_str()), 0);
  const auto child = run_in_child(dir.path(), [] {
    testsupport::skip_under_address_sanitizer();
    ::alarm(10);  // a wait for the list ends the child by SIGALRM
    adopt_process_policies();
    text_file input = open_existing_read_only("an input with a name too long to be held inline.dat");
    text_file output = open_or_create("out.dat");
    write_record(standard_output(), {1.0f});  // the channel's buffer, before memory runs out
    testsupport::limit_resource(RLIMIT_AS, testsupport::address_space_in_use() + (8u << 20));
    // Kept where the compiler must assume they are used: Clang drops an unused allocation.
    static void* volatile taken = nullptr;
    // Every size, largest first: the C allocator keeps freed blocks by size.
    for (std::size_t size = std::size_t{1} << 12; size > 0; size -= 8) {
      do taken = std::malloc(size);
      while (taken != nullptr);
    }
    write_record(output, {2.0f});
  });
  if (child.skipped()) GTEST_SKIP() << child.err;
  EXPECT_EQ(child.exit_status, fatal_exit_status) << child.err;
  EXPECT_NE(child.err.find("textrec: not enough memory\n"), std::string::npos) << child.err;
  EXPECT_EQ(child.out, one) << "the files listed are still closed in order";
  EXPECT_EQ(dir.read("an input with a name too long to be held inline.dat"), "1\n");
}

}  // namespace
