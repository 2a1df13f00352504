// SPDX-License-Identifier: MIT
#include "textrec/record_writer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "test_records.h"
#include "testsupport.h"
#include "textrec/fatal.h"
#include "textrec/record_reader.h"
#include "textrec/text_file.h"

namespace {

using namespace textrec;
using testsupport::run_in_child;
using testsupport::scratch_dir;
using textrec_tests::lines;
using textrec_tests::one;
using textrec_tests::two;

// The location line of a failure at `line` of this file.
std::string located(int line) { return textrec_tests::location_line("record_writer_test.cpp", line); }

// ---- writing records

TEST(WriteRecord, WritesABlankAndASixteenCharacterFieldPerValueThenALineFeed) {
  // A value takes 17 bytes and the record one more for the line feed, so seven values make 7 * 17
  // + 1 = 120. Other tests rely on that size to find records by offset.
  scratch_dir dir;
  {
    // The handle is closed at the end of this inner block, so output still held in its buffer
    // reaches the file before the test reads it back.
    text_file file = open_or_create(dir / "out.dat");
    write_record(file, {1.0f});
    write_record(file, {1.0f, 2.0f});
    write_record(file, {1.0f, -0.5f, 0.1f, 1.0e9f, -0.0f, 6.284f, 1.0e-5f});
  }
  // Blanks and fields are kept as separate literals so that the 16 characters can be counted. Nine
  // significant digits show the nearest float, hence 0.100000001 for 0.1f. Numbers without an
  // exponent have four blanks in its place.
  const std::string record_of_seven = std::string(" ") + "  1.00000000    " + " " + "-0.500000000    " + " " +
                                      " 0.100000001    " + " " + "  1.00000000E+09" + " " + " -0.00000000    " + " " +
                                      "  6.28399992    " + " " + "  9.99999975E-06" + "\n";
  EXPECT_EQ(record_of_seven.size(), 120u);
  EXPECT_EQ(dir.read("out.dat"), one + "   1.00000000       2.00000000    \n" + record_of_seven);
}

// The type of the values picks the layout: the same call with doubles gives 17 significant digits
// and an exponent of three digits, or five blanks instead of it.
TEST(WriteRecord, WritesABlankAndATwentyFiveCharacterFieldPerDouble) {
  scratch_dir dir;
  {
    text_file file = open_or_create(dir / "out.dat");
    write_record(file, {1.0, -0.5, 0.1, 1.0e17, -0.0});
    // A vector and a braced list must give the same layout.
    const std::vector<double> epoch{1700000026.0, 1700000038.0};
    write_record(file, epoch);
    text_file copy = open_or_create(dir / "copy.dat");
    // The shared record is added after the two already in out.dat, while copy.dat receives nothing
    // else.
    write_record_to_each({&file, &copy}, {60123.4567});
  }
  const std::string record_of_five = std::string(" ") + "  1.0000000000000000     " + " " +
                                     "-0.50000000000000000     " + " " + " 0.10000000000000001     " + " " +
                                     "  1.0000000000000000E+017" + " " + " -0.0000000000000000     " + "\n";
  EXPECT_EQ(record_of_five.size(), 26u * 5 + 1);
  const std::string mjd = "   60123.456700000002     \n";
  EXPECT_EQ(dir.read("out.dat"), record_of_five + "   1700000026.0000000        1700000038.0000000     \n" + mjd);
  EXPECT_EQ(dir.read("copy.dat"), mjd);
}

// The record takes 170001 bytes, more than the 65536 at which output is handed over. The first
// line feed found must be the last byte, which rules out a break anywhere before it.
TEST(WriteRecord, ALongRecordIsNeverSplit) {
  scratch_dir dir;
  const std::vector<float> values(10000, 1.0f);
  {
    text_file file = open_or_create(dir / "out.dat");
    write_record(file, values);
  }
  const std::string content = dir.read("out.dat");
  EXPECT_EQ(content.size(), 17u * 10000 + 1);
  EXPECT_EQ(content.find('\n'), content.size() - 1);
}

TEST(WriteRecord, FirstRecordReplacesEarlierContent) {
  scratch_dir dir;
  dir.write("written.dat", lines(100));
  dir.write("untouched.dat", lines(100));
  {
    // Both files are opened the same way but only one is written, which shows that the first
    // record cuts the old content and opening does not.
    text_file written = open_or_create(dir / "written.dat");
    text_file untouched = open_or_create(dir / "untouched.dat");
    EXPECT_EQ(written.state(), end_state::before_end);
    write_record(written, {1.0f});
    EXPECT_EQ(written.state(), end_state::at_end);
    // The second record must be added after the first: the cut happens once per handle, not at
    // each write.
    write_record(written, {2.0f});
  }
  EXPECT_EQ(dir.read("written.dat"), one + two);
  EXPECT_EQ(dir.read("untouched.dat"), lines(100));
}

TEST(WriteRecord, AfterReadingReplacesFromTheReadPosition) {
  scratch_dir dir;
  dir.write("both.dat", lines(100));
  {
    text_file file = open_or_create(dir / "both.dat");
    float value = 0.0f;
    read_record(file, {value});
    read_record(file, {value});
    write_record(file, {1.0f});
  }
  EXPECT_EQ(dir.read("both.dat"), "1\n2\n" + one);
}

// Formatted once, written to several files: each gets what write_record gives it.
TEST(WriteRecordToEach, EachFileGetsTheBytesWriteRecordWouldWrite) {
  scratch_dir dir;
  dir.write("earlier.dat", lines(100));  // cut by the first record, as write_record cuts it
  std::vector<float> values(7);
  {
    text_file alone = open_or_create(dir / "alone.dat");
    text_file fresh = open_or_create(dir / "fresh.dat");
    text_file earlier = open_or_create(dir / "earlier.dat");
    text_file twice = open_or_create(dir / "twice.dat");
    // Enough records to fill the output buffer several times over, and one longer than it.
    for (int r = 0; r < 2000; ++r) {
      // The values change with both the record and the position, so a record that is lost,
      // repeated or out of order cannot go unnoticed.
      for (std::size_t v = 0; v < values.size(); ++v) values[v] = static_cast<float>(r) * 0.37f - static_cast<float>(v);
      write_record(alone, values);
      text_file* const files[] = {&fresh, &earlier, &twice, &twice};
      write_record_to_each(files, values);
    }
    const std::vector<float> long_record(5000, 0.25f);
    write_record(alone, long_record);
    // The file named twice is left out here, so its content stays a plain run of 120-byte records
    // that the loop at the end can index.
    text_file* const files[] = {&fresh, &earlier};
    write_record_to_each(files, long_record);
  }
  const std::string want = dir.read("alone.dat");
  EXPECT_EQ(want.size(), 2000u * 120 + 5000 * 17 + 1);
  // EXPECT_TRUE on the comparison keeps a failure from printing both texts, 325001 bytes each.
  EXPECT_TRUE(dir.read("fresh.dat") == want);
  EXPECT_TRUE(dir.read("earlier.dat") == want);
  // A file named twice gets every record twice, as two calls of write_record give it.
  const std::string twice = dir.read("twice.dat");
  // Must hold before the loop, whose offsets count on 240 bytes per record. For record 1 the
  // copies start at 240 and 360, and both are compared with offset 120 of the single file.
  ASSERT_EQ(twice.size(), 2000u * 240);
  for (std::size_t r = 0; r < 2000; ++r) {
    ASSERT_EQ(twice.compare(r * 240, 120, want, r * 120, 120), 0) << "record " << r;
    ASSERT_EQ(twice.compare(r * 240 + 120, 120, want, r * 120, 120), 0) << "record " << r;
  }
}

TEST(WriteRecordToEach, AFileThatCannotTakeTheRecordStopsItBeforeAnyFileGetsIt) {
  scratch_dir dir;
  dir.write("input.dat", "1\n");
  // The message names the line of the failing call, four lines further down. Adding or removing
  // lines between the two means changing the 4.
  const int line = __LINE__ + 4;
  // The failure ends the process with status 2, so it has to happen in a child. The writable file
  // comes first in the list: it stays empty only if every file is checked before the record goes
  // to any of them.
  const auto child = run_in_child(dir.path(), [] {
    text_file out = open_or_create("out.dat");
    text_file input = open_existing_read_only("input.dat");
    write_record_to_each({&out, &input}, {1.0f});
  });
  EXPECT_EQ(child.exit_status, 2);
  EXPECT_EQ(child.err, located(line) + "textrec: input.dat: file opened for reading only\n");
  EXPECT_EQ(dir.read("out.dat"), "");
}

TEST(WriteRecord, OutputToAPipeIsHandedOverAsEachRecordCompletes) {
  scratch_dir dir;
  const auto child = run_in_child(dir.path(), [] {
    int ends[2];
    // Puts the pipe in place of the child's standard output. Status 3 marks a setup failure and
    // differs from both 0 and the library's 2.
    if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(3);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    write_record(standard_output(), {1.0f});
    char got[64];
    // With the read end set to not block, a record still held back gives -1 here instead of
    // hanging the test. One value and a line feed make 18 bytes.
    const ssize_t count = ::read(ends[0], got, sizeof got);
    std::fprintf(stderr, "%zd", count);
  });
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.err, "18");
}

TEST(WriteRecord, OutputToAPipeInBlocksIsHandedOverInWholeRecordsAtTheBufferSizeAndAtClose) {
  scratch_dir dir;
  const auto child = run_in_child(dir.path(), [] {
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::_Exit(3);
    // Nobody reads the pipe while the records are written, so a pipe too small for all 2001 * 35 =
    // 70035 bytes would block the child for good.
    if (::fcntl(ends[0], F_SETPIPE_SZ, 1 << 20) < 0) std::_Exit(3);  // room for every record
    // Asks how many bytes are waiting without taking them out, so the counts stay cumulative.
    const auto in_pipe = [&] {
      int count = 0;
      if (::ioctl(ends[0], FIONREAD, &count) != 0) std::_Exit(3);
      return count;
    };
    set_output_handover(output_handover::blocks);
    int first_handed_over = 0;
    for (int record = 1; record <= 2000; ++record) {
      write_record(standard_output(), {1.0f, 2.0f});
      // After 1872 records 65520 bytes are pending, 16 short of 65536. Record 1873 brings them to
      // 65555, and the block leaves with that record whole, not cut at the limit.
      if (first_handed_over == 0 && in_pipe() > 0) first_handed_over = record;
    }
    // Still 65555: the 127 records after the handover add up to 4445 bytes and wait for the next
    // one.
    const int before_close = in_pipe();
    set_output_handover(output_handover::each_record);  // the pending block goes with the next record
    write_record(standard_output(), {1.0f, 2.0f});
    std::fprintf(stderr, "%d %d %d", first_handed_over, before_close, in_pipe());
  });
  EXPECT_EQ(child.exit_status, 0);
  // 35 bytes a record: the first record to reach 65 536 bytes hands over the block.
  EXPECT_EQ(child.err, std::to_string(65536 / 35 + 1) + " " + std::to_string((65536 / 35 + 1) * 35) + " " +
                           std::to_string(2001 * 35));
}

// ---- numbered names

TEST(NumberedName, PadsTheNumberAndSuffixToTheCapacity) {
  struct name_case {
    std::int32_t number;
    std::int32_t capacity;
    std::string want;
  };
  // The blanks fill up to the capacity: "7struct.dat" has 11 characters and takes 59 more to reach
  // 70. A minus sign counts as a character, and a name that fits exactly gets no blank.
  const name_case cases[] = {
      {7, 70, "7struct.dat" + std::string(59, ' ')},         {12, 70, "12struct.dat" + std::string(58, ' ')},
      {10000, 70, "10000struct.dat" + std::string(55, ' ')}, {0, 70, "0struct.dat" + std::string(59, ' ')},
      {-3, 70, "-3struct.dat" + std::string(58, ' ')},       {7, 11, "7struct.dat"},  // exactly fits
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(numbered_name(c.number, "struct.dat", c.capacity), c.want);
  }
  scratch_dir dir;
  // The padded name is opened as it is, and the file that appears is "7struct.dat" without the
  // blanks, so opening has to drop them. The child works in the scratch directory because the name
  // is relative.
  const auto child =
      run_in_child(dir.path(), [] { text_file file = open_or_create(numbered_name(7, "struct.dat", 70)); });
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_TRUE(dir.exists("7struct.dat"));
}

}  // namespace
