#include "textrec/record_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "testsupport.h"
#include "textrec/text_file.h"

namespace {

using namespace textrec;

constexpr float unset = -99.0f;  // what an item holds until a read assigns it
const float inf = std::numeric_limits<float>::infinity();

// Reads `count` Reals, each starting at unset, and reports them with the status.
struct reals_read {
  std::vector<float> values;
  read_status status;
};

reals_read read_reals(text_file& file, std::size_t count) {
  reals_read result{std::vector<float>(count, unset), status_ok};
  std::vector<record_item> items(result.values.begin(), result.values.end());
  result.status = read_record_with_status(file, items);
  return result;
}

struct read_case {
  const char* name;
  std::string content;
  std::vector<float> want;  // one per item; unset where the item must be left unchanged
  read_status status;
  float next;  // the value a following one-item read gets, unset when it gets none
  read_status next_status;
};

void check_cases(const std::vector<read_case>& cases) {
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::scratch_dir dir;
    dir.write("in.dat", c.content);
    text_file file = open_or_create(dir / "in.dat");
    const reals_read first = read_reals(file, c.want.size());
    EXPECT_EQ(first.status, c.status);
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      SCOPED_TRACE("item " + std::to_string(i + 1));
      EXPECT_EQ(first.values[i], c.want[i]);
    }
    const reals_read next = read_reals(file, 1);
    EXPECT_EQ(next.status, c.next_status) << "following read";
    EXPECT_EQ(next.values[0], c.next) << "following read";
  }
}

TEST(ReadRecord, SeparatesValuesAndSkipsTheRestOfTheLine) {
  check_cases({
      {"rest of the line is never read", "1 2 3 4\n5\n", {1, 2, 3}, status_ok, 5, status_ok},
      {"a record continues on the next line", "1 2\n3\n7\n", {1, 2, 3}, status_ok, 7, status_ok},
      {"commas and blanks around them", "1 , 2,3 ,\n8\n", {1, 2, 3}, status_ok, 8, status_ok},
      {"semicolons are commas", "1;2;3\n8\n", {1, 2, 3}, status_ok, 8, status_ok},
      {"tabs are blanks", "\t1\t2\t\t3\n8\n", {1, 2, 3}, status_ok, 8, status_ok},
      {"empty and blank lines are skipped", "\n\n   \n1\n\t\n\n2 3\n8\n", {1, 2, 3}, status_ok, 8, status_ok},
      {"CR LF line ends read like LF", "1\r\n2 3 9\r\n8\r\n", {1, 2, 3}, status_ok, 8, status_ok},
      {"last line without a line feed", "8\n1 2 3", {8}, status_ok, 1, status_ok},
      {"a comma before a line end is a separator", "1,\n2,3\n8\n", {1, 2, 3}, status_ok, 8, status_ok},
      {"a comma after a line end is a separator", "1\n,2\n,3\n8\n", {1, 2, 3}, status_ok, 8, status_ok},
      {"value that ends its line: the next line is not skipped", "1 2\n8\n", {1, 2}, status_ok, 8, status_ok},
  });
}

TEST(ReadRecord, NullValuesAndSlashLeaveItemsUnchanged) {
  check_cases({
      {"two commas give a null value", "1,,3\n8\n", {1, unset, 3}, status_ok, 8, status_ok},
      {"blanks between the commas", "1, ,3\n8\n", {1, unset, 3}, status_ok, 8, status_ok},
      {"a line end between commas still gives a null value", "1,\n,3\n8\n", {1, unset, 3}, status_ok, 8, status_ok},
      {"a comma opening the record", ",2,3\n8\n", {unset, 2, 3}, status_ok, 8, status_ok},
      {"a comma opening the record after blank lines", "\n  ,2,3\n8\n", {unset, 2, 3}, status_ok, 8, status_ok},
      {"a trailing null is the last item", "1,2,,\n8\n", {1, 2, unset}, status_ok, 8, status_ok},
      {"slash ends the read", "1 2 / 9\n8\n", {1, 2, unset}, status_ok, 8, status_ok},
      {"slash ends a value", "1/9\n8\n", {1, unset}, status_ok, 8, status_ok},
      {"slash first", "/\n8\n", {unset, unset}, status_ok, 8, status_ok},
      {"slash after a comma", "1,/\n8\n", {1, unset}, status_ok, 8, status_ok},
      {"slash as the very last character", "1 /", {1, unset}, status_ok, unset, status_end_of_file},
  });
}

TEST(ReadRecord, RepeatCounts) {
  check_cases({
      {"r*v supplies r items", "3*2.5\n8\n", {2.5, 2.5, 2.5}, status_ok, 8, status_ok},
      {"a repeat then plain values", "2*1 7\n8\n", {1, 1, 7}, status_ok, 8, status_ok},
      {"a repeat longer than the read", "5*1 7\n8\n", {1, 1}, status_ok, 8, status_ok},
      {"r* gives r null values", "2* 5\n8\n", {unset, unset, 5}, status_ok, 8, status_ok},
      {"r* before a comma", "2*,5\n8\n", {unset, unset, 5}, status_ok, 8, status_ok},
      {"r* before a slash", "1 2*/\n8\n", {1, unset, unset}, status_ok, 8, status_ok},
      {"a repeated word", "2*-Inf\n8\n", {-inf, -inf}, status_ok, 8, status_ok},
      {"the largest repeat count", "2147483647*4\n8\n", {4, 4}, status_ok, 8, status_ok},
  });
}

TEST(ReadRecord, EndOfFile) {
  check_cases({
      {"empty file", "", {unset}, status_end_of_file, unset, status_past_end},
      {"only blank lines", "\n  \n\t\n", {unset}, status_end_of_file, unset, status_past_end},
      {"end after some values keeps them", "1 2 3", {1, 2, 3, unset, unset, unset, unset}, status_end_of_file,
       unset, status_past_end},
      {"a null value before the end counts as dealt with", "1,,", {1, unset, unset}, status_end_of_file, unset,
       status_past_end},
  });
}

TEST(ReadRecord, BadValuesStopTheReadAndSkipTheirLine) {
  check_cases({
      {"stray character", "1 2 x 4 5 6 7\n8\n", {1, 2, unset, unset, unset, unset, unset}, status_bad_value, 8,
       status_ok},
      {"lone point", ".\n8\n", {unset}, status_bad_value, 8, status_ok},
      {"second decimal point", "1.2.3 4\n8\n", {unset, unset}, status_bad_value, 8, status_ok},
      {"exponent letter without digits", "1 2e\n8\n", {1, unset}, status_bad_value, 8, status_ok},
      {"sign alone", "1 +\n8\n", {1, unset}, status_bad_value, 8, status_ok},
      {"zero repeat count", "1 0*5\n8\n", {1, unset}, status_bad_value, 8, status_ok},
      {"repeat count beyond a Count", "2147483648*1\n8\n", {unset}, status_bad_value, 8, status_ok},
      {"not a repeat count", "a*5\n8\n", {unset}, status_bad_value, 8, status_ok},
      {"bad value inside a repeat", "2*x\n8\n", {unset, unset}, status_bad_value, 8, status_ok},
      {"bad value on a continuation line skips that line", "1\n2 x 9\n8\n", {1, 2, unset}, status_bad_value, 8,
       status_ok},
  });
}

TEST(ReadRecord, CountItemsTakeWholeNumbersOnly) {
  testsupport::scratch_dir dir;
  dir.write("in.dat", "2.5 7 -3\n1 10.0\n4 99999999999\n2*6\n");
  text_file file = open_or_create(dir / "in.dat");
  float real = unset;
  std::int32_t a = -1;
  std::int32_t b = -1;

  EXPECT_EQ(read_record_with_status(file, {real, a, b}), status_ok);
  EXPECT_EQ(real, 2.5f);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, -3);

  EXPECT_EQ(read_record_with_status(file, {a, b}), status_bad_value) << "10.0 is not a Count";
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -3);

  EXPECT_EQ(read_record_with_status(file, {a, b}), status_bad_value) << "beyond 2^31 - 1";
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, -3);

  EXPECT_EQ(read_record_with_status(file, {real, a}), status_ok) << "a repeat serves both types";
  EXPECT_EQ(real, 6.0f);
  EXPECT_EQ(a, 6);
}

TEST(ReadRecord, ReadsAcrossInputBlocks) {
  testsupport::scratch_dir dir;
  // many records, a value straddling the first block boundary, and one value longer than a block
  std::string content;
  for (int i = 0; i < 20000; ++i) content += std::to_string(i) + " " + std::to_string(i) + ".5\n";
  content += std::string(input_block_size - content.size() % input_block_size - 3, ' ') + "123.25\n";
  content += "1" + std::string(3 * input_block_size, '0') + "e-" + std::to_string(3 * input_block_size) + "\n";
  dir.write("in.dat", content);
  text_file file = open_or_create(dir / "in.dat");
  for (int i = 0; i < 20000; ++i) {
    float a = unset;
    float b = unset;
    ASSERT_EQ(read_record_with_status(file, {a, b}), status_ok);
    ASSERT_EQ(a, static_cast<float>(i));
    ASSERT_EQ(b, static_cast<float>(i) + 0.5f);
  }
  float value = unset;
  EXPECT_EQ(read_record_with_status(file, {value}), status_ok);
  EXPECT_EQ(value, 123.25f);
  EXPECT_EQ(read_record_with_status(file, {value}), status_ok);
  EXPECT_EQ(value, 1.0f);
  EXPECT_EQ(read_record_with_status(file, {value}), status_end_of_file);
  EXPECT_EQ(file.state(), end_state::past_end);
}

TEST(ReadRecord, EndStateMovesOnlyWhenAReadMeetsTheEnd) {
  testsupport::scratch_dir dir;
  dir.write("in.dat", "1 2\n");
  text_file file = open_or_create(dir / "in.dat");
  EXPECT_EQ(file.state(), end_state::before_end);
  float a = unset;
  float b = unset;
  EXPECT_EQ(read_record_with_status(file, {a, b}), status_ok);
  EXPECT_EQ(file.state(), end_state::before_end) << "consuming the last line is not meeting the end";
  EXPECT_EQ(read_record_with_status(file, {a}), status_end_of_file);
  EXPECT_EQ(file.state(), end_state::past_end);
  a = unset;
  EXPECT_EQ(read_record_with_status(file, {a}), status_past_end);
  EXPECT_EQ(a, unset);
}

TEST(ReadRecord, TheStandardOutputChannelIsNotReadable) {
  testsupport::scratch_dir dir;
  const auto child = testsupport::run_in_child(dir.path(), [] {
    float value = unset;
    const read_status status = read_record_with_status(standard_output(), {value});
    std::fprintf(stderr, "%d %g", status, static_cast<double>(value));
  });
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.err, std::to_string(status_not_readable) + " -99");
}

}  // namespace
