// SPDX-License-Identifier: MIT
#include "knotcurve/plain_records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "testsupport.h"
#include "textrec/textrec.h"

namespace {

using knotcurve::real_column;

// Sets knotcurve::read_plain_records against the free-format reader of textrec. The quick reader
// may decline a file by returning false, and then the tests look no further; when it accepts one,
// its values must match those of read_freely bit for bit. Both sides are brought into one flat
// order for this: first and last value in turn for records of three, the first alone for records
// of one. Handpicked files fix which forms are accepted, random ones look for disagreement, and
// the rest cover devices, missing files, FIFOs and input longer than one block.
struct plain_case {
  const char* name;
  std::string content;
  std::size_t values_per_record;
  std::size_t record_limit;  // 0: to the end
  bool plain;
};

// What the free-format reader makes of the same file, record by record.
std::vector<float> read_freely(const std::string& path, std::size_t values_per_record, std::size_t record_limit) {
  textrec::text_file file = textrec::open_existing_read_only(path);
  std::vector<float> values;
  std::string message;
  // The limit counts records but the list counts floats, and a record of three adds two of them:
  // with a limit of 2, reading stops at 4 floats, or at 2 when each record holds one value.
  while (record_limit == 0 || values.size() < record_limit * (values_per_record > 1 ? 2 : 1)) {
    // Set anew for each record, so that nothing can carry over from the record before.
    float first = 0.0f;
    float last = 0.0f;
    const textrec::read_status status =
        values_per_record == 3 ? textrec::read_record_with_message(file, {first, textrec::ignored_real, last}, message)
                               : textrec::read_record_with_message(file, {first}, message);
    // The end of the file and a bad value both end the list here; the callers notice a list cut
    // short when they compare sizes.
    if (status != textrec::read_status::ok) break;
    values.push_back(first);
    if (values_per_record > 1) values.push_back(last);
  }
  return values;
}

TEST(PlainRecords, PlainFilesReadAsTheFreeFormatReaderReadsThemAndOthersAreLeftToIt) {
  // The last field is the answer expected of the quick reader. In the second case the bad third
  // line does no harm, since the limit of 2 stops before it. The control character is a NUL: the
  // octal escape ends after three digits, so the 2 behind it is text, and the length of 8 keeps
  // the string from ending at the NUL.
  const plain_case cases[] = {
      {"knots", "0 1 2\n3.5 4 -5e-3\n", 3, 0, true},
      {"only as many records as asked for", "0 1 2\n3 4 5\n6 7 x\n", 3, 2, true},
      {"tabs, carriage returns and more columns after the last value", " 0\t1  2 and more\r\n3 4 5 ,6/\r\n", 3, 0,
       true},
      {"lines of blanks hold no record", "\n0 1 2\n\n \t\r\n3 4 5\n", 3, 0, true},
      {"every exponent form", "1.5d2 2.5E-3 -3.25q1\n+7 .5 1.5-3\n", 3, 0, true},
      {"beyond the Reals reads as infinity, as it does freely", "1e40 0 2\n", 3, 0, true},
      {"abscissae", "3\n-1e-7\n  2.5  \n", 1, 0, true},
      // each of these needs the free-format reader
      {"a comma", "0,1 2\n", 3, 0, false},
      {"a null value", "0 1 2\n, 1 2\n", 3, 0, false},
      {"a repeat", "2*1 2\n", 3, 0, false},
      {"a slash", "0 1/\n", 3, 0, false},
      {"a record over two lines", "0 1\n2\n", 3, 0, false},
      {"a bad value", "0 y 2\n", 3, 0, false},
      {"a control character in a value", std::string("0 1\0002 3\n", 8), 3, 0, false},
      {"a value longer than the quick reader takes", "0 1 " + std::string(60, '1') + "\n", 3, 0, false},
      {"a last line without its line feed", "0 1 2\n3 4 5", 3, 0, false},
      {"fewer records than asked for", "0 1 2\n", 3, 2, false},
      {"an empty file", "", 3, 1, false},
  };
  for (const plain_case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::scratch_dir dir;
    dir.write("records", c.content);
    const std::string path = dir.path() + "/records";
    // New columns for each case, so that what they hold afterwards comes from this call alone.
    real_column first(0, "first");
    real_column last(0, "last");
    ASSERT_EQ(knotcurve::read_plain_records(path, c.values_per_record, c.record_limit, first, last), c.plain);
    // After a refusal the columns are not looked at: nothing here relies on what a refused file
    // leaves in them.
    if (!c.plain) continue;
    std::vector<float> got;
    // Rebuilds the order of read_freely: the knots case gives 0, 2, 3.5, -0.005, without the
    // middle values 1 and 4.
    for (std::size_t i = 0; i < first.size(); ++i) {
      got.push_back(first.data()[i]);
      if (c.values_per_record > 1) got.push_back(last.data()[i]);
    }
    const std::vector<float> want = read_freely(path, c.values_per_record, c.record_limit);
    // Must hold before the loop below, which indexes both lists by the size of one.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      // Compared as bits, because == would take -0 for +0 and would never find a NaN equal to
      // itself.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << "value " << i;
    }
  }
}

TEST(PlainRecords, OnlyRegularFilesAreReadQuickly) {
  real_column first(0, "first");
  real_column last(0, "last");
  // The device can be opened, so it has to be turned down for its kind; the missing file must come
  // back as a plain false too, without ending the process.
  EXPECT_FALSE(knotcurve::read_plain_records("/dev/null", 1, 0, first, last)) << "a device";
  EXPECT_FALSE(knotcurve::read_plain_records("/nonexistent/records", 1, 0, first, last)) << "a missing file";
}

// The run has opened its input before the quick reader looks at it; for a FIFO whose
// writer has already closed, a second open that waited for a writer would never return.
TEST(PlainRecords, AFifoWithoutAWriterIsLeftAtOnce) {
  const testsupport::scratch_dir dir;
  ASSERT_EQ(::mkfifo((dir / "knots").c_str(), 0600), 0);
  // Tried in a child, so that an open that blocks holds up only the child, and the alarm ends it
  // after ten seconds; the signal then shows in the message below.
  const auto child = testsupport::run_in_child(dir.path(), [] {
    ::alarm(10);
    real_column first(0, "first");
    real_column last(0, "last");
    // A status of its own for a FIFO wrongly accepted, apart from the 0 expected below.
    if (knotcurve::read_plain_records("knots", 3, 0, first, last)) std::_Exit(3);
  });
  EXPECT_EQ(child.exit_status, 0) << "ended by signal " << child.signal;
}

// Random files near the plain form: whenever the quick reader takes one, it takes the
// very values the free-format reader gives.
TEST(PlainRecords, AgreesWithTheFreeFormatReaderOnRandomFiles) {
  // A fixed seed, so that a failing trial fails again under the same number.
  std::mt19937 random(15);
  const std::string pieces[] = {"0", "1",  "7",  "25", ".5", "-", "+", "e", "E3",  "d-2", "q",    "1.5-3", " ",
                                " ", "  ", "\t", "\r", ",",  "/", "*", "x", "nan", "inf", "1e40", "1e-50"};
  int taken = 0;
  const testsupport::scratch_dir dir;
  const std::string path = dir.path() + "/records";
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::string content;
    const int lines = 1 + static_cast<int>(random() % 6);
    for (int line = 0; line < lines; ++line) {
      // One to four values a line: with three to a record, shorter lines make records run over
      // line ends, and the fourth is a column to pass over.
      const int values = 1 + static_cast<int>(random() % 4);
      for (int v = 0; v < values; ++v) {
        // mostly plain numbers, now and then a piece that is not
        if (random() % 4 != 0) {
          content += std::to_string(random() % 1000) + (random() % 2 == 0 ? ".25" : "") + " ";
        } else {
          // Pieces bring no blank of their own, so they run into what follows: "-" before "7 "
          // makes a negative number, "1.5-3" before "12 " makes "1.5-312".
          content += pieces[random() % std::size(pieces)];
        }
      }
      content += "\n";
    }
    const std::size_t values_per_record = random() % 2 == 0 ? 3 : 1;
    dir.write("records", content);
    real_column first(0, "first");
    real_column last(0, "last");
    // A refusal is no failure here, only a trial that does not count.
    if (!knotcurve::read_plain_records(path, values_per_record, 0, first, last)) continue;
    ++taken;
    const std::vector<float> want = read_freely(path, values_per_record, 0);
    std::vector<float> got;
    for (std::size_t i = 0; i < first.size(); ++i) {
      got.push_back(first.data()[i]);
      if (values_per_record > 1) got.push_back(last.data()[i]);
    }
    ASSERT_EQ(got.size(), want.size()) << content;
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << content;
    }
  }
  // Without this a reader that refused every file would pass, as no comparison would ever be made.
  EXPECT_GT(taken, 300) << "the quick reader must take a good share of the files";
}

// Records across the boundary of the reader's 1 MiB blocks.
TEST(PlainRecords, RecordsAcrossBlocks) {
  std::string content;
  // Close to two million bytes, so the text passes the 1 MiB mark once, and the lines differ in
  // length.
  for (int i = 0; i < 120000; ++i) content += std::to_string(i) + " 0.125 " + std::to_string(i % 17) + ".5\n";
  const testsupport::scratch_dir dir;
  dir.write("records", content);
  real_column first(0, "first");
  real_column last(0, "last");
  ASSERT_TRUE(knotcurve::read_plain_records(dir.path() + "/records", 3, 0, first, last));
  ASSERT_EQ(first.size(), 120000u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Whole numbers below 2^24 and halves are exact as floats, so plain equality will do: record
    // 20 must give 20 and, as 20 % 17 is 3, 3.5.
    ASSERT_EQ(first.data()[i], static_cast<float>(i));
    ASSERT_EQ(last.data()[i], static_cast<float>(i % 17) + 0.5f);
  }
}

}  // namespace
