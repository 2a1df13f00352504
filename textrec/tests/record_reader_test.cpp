// SPDX-License-Identifier: MIT
#include "textrec/record_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "reader_messages.h"
#include "testsupport.h"
#include "textrec/text_file.h"

namespace {

using namespace textrec;

// No input text in these tests holds -99, so finding it afterwards shows that the item was not
// assigned. The number is exact in float and in double, which is why plain equality can test for
// it.
constexpr float unset = -99.0f;  // what an item holds until a read assigns it
// Equality works for infinities of the same sign, so the repeated -Inf can go through the common
// case check; a NaN could not, since it differs from itself.
const float inf = std::numeric_limits<float>::infinity();

// Reads `count` Reals, each starting at unset, and reports them with the status.
struct reals_read {
  std::vector<float> values;
  read_status status;
};

// The items are made from the floats inside result.values and are the only way the reader reaches
// them, so the vector gets its full size first and must not grow or shrink before the read is
// over.
reals_read read_reals(text_file& file, std::size_t count) {
  reals_read result{std::vector<float>(count, unset), read_status::ok};
  std::vector<record_item> items(result.values.begin(), result.values.end());
  result.status = read_record_with_status(file, items);
  return result;
}

// One text and the outcome of two reads in a row. The second read is there to show where the first
// one left the file.
struct read_case {
  std::string name;
  std::string content;
  std::vector<float> want;  // one per item; unset where the item must be left unchanged
  read_status status;
  float next;  // the value a following one-item read gets, unset when it gets none
  read_status next_status;
};

// Runs each case on a fresh file with one handle for both reads. For "1 2 3 4\n5\n" the first read
// takes three items; the second gets 5 and not 4, which proves that the rest of the first line was
// dropped.
void check_cases(const std::vector<read_case>& cases) {
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::scratch_dir dir;
    dir.write("in.dat", c.content);
    text_file file = open_or_create(dir / "in.dat");
    const reals_read first = read_reals(file, c.want.size());
    EXPECT_EQ(first.status, c.status);
    // Values are compared whatever the status, so a failed read must still have kept what it
    // assigned before the fault. The comparison is ==, which cannot tell -0 from 0 and rejects
    // NaN; texts with those belong in the tests that compare bits.
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      SCOPED_TRACE("item " + std::to_string(i + 1));
      EXPECT_EQ(first.values[i], c.want[i]);
    }
    // Made after failures too: a bad value must leave the file at the next line, and a met end
    // must turn into past_end.
    const reals_read next = read_reals(file, 1);
    EXPECT_EQ(next.status, c.next_status) << "following read";
    EXPECT_EQ(next.values[0], c.next) << "following read";
  }
}

// A separator is blanks and line ends with at most one comma among them, so "1,\n2" and "1\n,2"
// both give 1 and 2 with nothing between. When the last item is ended by the line feed itself, as
// in "1 2\n8\n", that line counts as finished: skipping one more would lose the 8.
TEST(ReadRecord, SeparatesValuesAndSkipsTheRestOfTheLine) {
  check_cases({
      {"rest of the line is never read", "1 2 3 4\n5\n", {1, 2, 3}, read_status::ok, 5, read_status::ok},
      {"a record continues on the next line", "1 2\n3\n7\n", {1, 2, 3}, read_status::ok, 7, read_status::ok},
      {"commas and blanks around them", "1 , 2,3 ,\n8\n", {1, 2, 3}, read_status::ok, 8, read_status::ok},
      {"semicolons are commas", "1;2;3\n8\n", {1, 2, 3}, read_status::ok, 8, read_status::ok},
      {"tabs are blanks", "\t1\t2\t\t3\n8\n", {1, 2, 3}, read_status::ok, 8, read_status::ok},
      {"empty and blank lines are skipped",
       "\n\n   \n1\n\t\n\n2 3\n8\n",
       {1, 2, 3},
       read_status::ok,
       8,
       read_status::ok},
      {"CR LF line ends read like LF", "1\r\n2 3 9\r\n8\r\n", {1, 2, 3}, read_status::ok, 8, read_status::ok},
      {"last line without a line feed", "8\n1 2 3", {8}, read_status::ok, 1, read_status::ok},
      {"a comma before a line end is a separator", "1,\n2,3\n8\n", {1, 2, 3}, read_status::ok, 8, read_status::ok},
      {"a comma after a line end is a separator", "1\n,2\n,3\n8\n", {1, 2, 3}, read_status::ok, 8, read_status::ok},
      {"value that ends its line: the next line is not skipped",
       "1 2\n8\n",
       {1, 2},
       read_status::ok,
       8,
       read_status::ok},
  });
}

// A second comma before any value makes a null, even across a line end: "1,\n,3" gives 1, null, 3,
// while "1\n,3" would hold no null. In "1,2,,\n" the first comma after 2 ends the value and the
// next one closes an empty third item. A slash completes the read with status ok, so for "1 /" the
// end of the file is met only by the following read.
TEST(ReadRecord, NullValuesAndSlashLeaveItemsUnchanged) {
  check_cases({
      {"two commas give a null value", "1,,3\n8\n", {1, unset, 3}, read_status::ok, 8, read_status::ok},
      {"blanks between the commas", "1, ,3\n8\n", {1, unset, 3}, read_status::ok, 8, read_status::ok},
      {"a line end between commas still gives a null value",
       "1,\n,3\n8\n",
       {1, unset, 3},
       read_status::ok,
       8,
       read_status::ok},
      {"a comma opening the record", ",2,3\n8\n", {unset, 2, 3}, read_status::ok, 8, read_status::ok},
      {"a comma opening the record after blank lines",
       "\n  ,2,3\n8\n",
       {unset, 2, 3},
       read_status::ok,
       8,
       read_status::ok},
      {"a trailing null is the last item", "1,2,,\n8\n", {1, 2, unset}, read_status::ok, 8, read_status::ok},
      {"slash ends the read", "1 2 / 9\n8\n", {1, 2, unset}, read_status::ok, 8, read_status::ok},
      {"slash ends a value", "1/9\n8\n", {1, unset}, read_status::ok, 8, read_status::ok},
      {"slash first", "/\n8\n", {unset, unset}, read_status::ok, 8, read_status::ok},
      {"slash after a comma", "1,/\n8\n", {1, unset}, read_status::ok, 8, read_status::ok},
      {"slash as the very last character", "1 /", {1, unset}, read_status::ok, unset, read_status::end_of_file},
  });
}

// Copies left over when the items run out go with the record: "5*1 7" read into two items drops
// three copies and the 7, and the next read gets 8. A star followed by a blank, comma or slash
// gives nulls, so "2* 5" passes over two items and puts 5 in the third. The largest count is 2^31
// - 1.
TEST(ReadRecord, RepeatCounts) {
  check_cases({
      {"r*v supplies r items", "3*2.5\n8\n", {2.5, 2.5, 2.5}, read_status::ok, 8, read_status::ok},
      {"a repeat then plain values", "2*1 7\n8\n", {1, 1, 7}, read_status::ok, 8, read_status::ok},
      {"a repeat longer than the read", "5*1 7\n8\n", {1, 1}, read_status::ok, 8, read_status::ok},
      {"r* gives r null values", "2* 5\n8\n", {unset, unset, 5}, read_status::ok, 8, read_status::ok},
      {"r* before a comma", "2*,5\n8\n", {unset, unset, 5}, read_status::ok, 8, read_status::ok},
      {"r* before a slash", "1 2*/\n8\n", {1, unset, unset}, read_status::ok, 8, read_status::ok},
      {"a repeated word", "2*-Inf\n8\n", {-inf, -inf}, read_status::ok, 8, read_status::ok},
      {"the largest repeat count", "2147483647*4\n8\n", {4, 4}, read_status::ok, 8, read_status::ok},
  });
}

// The read that meets the end reports end_of_file, and only a later one reports past_end. In
// "1,,3"-like input cut to "1,," the null is settled by its second comma, so it is the third item
// that meets the end; the 1 stays assigned.
TEST(ReadRecord, EndOfFile) {
  check_cases({
      {"empty file", "", {unset}, read_status::end_of_file, unset, read_status::past_end},
      {"only blank lines", "\n  \n\t\n", {unset}, read_status::end_of_file, unset, read_status::past_end},
      {"end after some values keeps them",
       "1 2 3",
       {1, 2, 3, unset, unset, unset, unset},
       read_status::end_of_file,
       unset,
       read_status::past_end},
      {"a null value before the end counts as dealt with",
       "1,,",
       {1, unset, unset},
       read_status::end_of_file,
       unset,
       read_status::past_end},
  });
}

// A value is judged whole before it is assigned: "1.2.3" leaves its item unset and does not
// deliver 1.2. Items before the fault keep their values, and the line skipped is the one holding
// the fault, so "1\n2 x 9\n8\n" resumes at 8. The count 2147483648 is one more than the largest
// accepted.
TEST(ReadRecord, BadValuesStopTheReadAndSkipTheirLine) {
  check_cases({
      {"stray character",
       "1 2 x 4 5 6 7\n8\n",
       {1, 2, unset, unset, unset, unset, unset},
       read_status::bad_value,
       8,
       read_status::ok},
      {"lone point", ".\n8\n", {unset}, read_status::bad_value, 8, read_status::ok},
      {"second decimal point", "1.2.3 4\n8\n", {unset, unset}, read_status::bad_value, 8, read_status::ok},
      {"exponent letter without digits", "1 2e\n8\n", {1, unset}, read_status::bad_value, 8, read_status::ok},
      {"sign alone", "1 +\n8\n", {1, unset}, read_status::bad_value, 8, read_status::ok},
      {"zero repeat count", "1 0*5\n8\n", {1, unset}, read_status::bad_value, 8, read_status::ok},
      {"repeat count beyond a Count", "2147483648*1\n8\n", {unset}, read_status::bad_value, 8, read_status::ok},
      {"not a repeat count", "a*5\n8\n", {unset}, read_status::bad_value, 8, read_status::ok},
      {"bad value inside a repeat", "2*x\n8\n", {unset, unset}, read_status::bad_value, 8, read_status::ok},
      {"bad value on a continuation line skips that line",
       "1\n2 x 9\n8\n",
       {1, 2, unset},
       read_status::bad_value,
       8,
       read_status::ok},
  });
}

// Real and Count items share one record here, so the type of the item, not the look of the text,
// decides what is accepted: 2.5 and 7 both fit their own items.
TEST(ReadRecord, CountItemsTakeWholeNumbersOnly) {
  testsupport::scratch_dir dir;
  // Four lines for four reads. The second and third reads fail, and the sequence works only
  // because a failed read skips the rest of its line.
  dir.write("in.dat", "2.5 7 -3\n1 10.0\n4 99999999999\n2*6\n");
  text_file file = open_or_create(dir / "in.dat");
  float real = unset;
  std::int32_t a = -1;
  std::int32_t b = -1;

  EXPECT_EQ(read_record_with_status(file, {real, a, b}), read_status::ok);
  EXPECT_EQ(real, 2.5f);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, -3);

  // The first item takes 1 before 10.0 is refused. The second keeps -3 from the read before, so a
  // refused value neither clears nor truncates into its item.
  EXPECT_EQ(read_record_with_status(file, {a, b}), read_status::bad_value) << "10.0 is not a Count";
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -3);

  // An out-of-range number is refused, not wrapped or clamped: b still holds -3.
  EXPECT_EQ(read_record_with_status(file, {a, b}), read_status::bad_value) << "beyond 2^31 - 1";
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, -3);

  // The repeated text 6 is converted once as a Real and once as a Count, so a repeat cannot simply
  // hand on the result made for the first item's type.
  EXPECT_EQ(read_record_with_status(file, {real, a}), read_status::ok) << "a repeat serves both types";
  EXPECT_EQ(real, 6.0f);
  EXPECT_EQ(a, 6);
}

TEST(ReadRecord, ReadsAcrossInputBlocks) {
  testsupport::scratch_dir dir;
  // many records, a value straddling the first block boundary, and one value longer than a block
  std::string content;
  // Numbers up to 19999.5 are exact in a float, so the loop below can compare with plain equality
  // and needs no tolerance.
  for (int i = 0; i < 20000; ++i) content += std::to_string(i) + " " + std::to_string(i) + ".5\n";
  // The blanks stop three bytes short of a block boundary, which puts "123" in one block and ".25"
  // in the next. The subtraction is unsigned, so at least three bytes must remain before the
  // boundary; keep that true when changing the number of records above.
  content += std::string(input_block_size - content.size() % input_block_size - 3, ' ') + "123.25\n";
  // A 1 with 3 * input_block_size zeros, scaled back by the same power of ten, is exactly 1. Its
  // digits spread over several blocks, and losing even one would change the result by a factor of
  // ten. The whole text has to stay within the value length limit, 1048576 characters.
  content += "1" + std::string(3 * input_block_size, '0') + "e-" + std::to_string(3 * input_block_size) + "\n";
  dir.write("in.dat", content);
  text_file file = open_or_create(dir / "in.dat");
  // ASSERT leaves the test at the first wrong record; otherwise one slip in position would be
  // reported for thousands of records.
  for (int i = 0; i < 20000; ++i) {
    float a = unset;
    float b = unset;
    ASSERT_EQ(read_record_with_status(file, {a, b}), read_status::ok);
    ASSERT_EQ(a, static_cast<float>(i));
    ASSERT_EQ(b, static_cast<float>(i) + 0.5f);
  }
  float value = unset;
  EXPECT_EQ(read_record_with_status(file, {value}), read_status::ok);
  EXPECT_EQ(value, 123.25f);
  EXPECT_EQ(read_record_with_status(file, {value}), read_status::ok);
  EXPECT_EQ(value, 1.0f);
  // The long value's line was the last, so this read finds nothing and is the one that moves the
  // state to past_end.
  EXPECT_EQ(read_record_with_status(file, {value}), read_status::end_of_file);
  EXPECT_EQ(file.state(), end_state::past_end);
}

// The leading blanks are part of the record, so the reader has to pass almost a whole block before
// it reaches the value.
TEST(ReadRecord, AValueAcrossABlockBoundary) {
  // The value starts `before` bytes ahead of the first block's end, so its end and its
  // star are found only after the next block comes in.
  std::vector<read_case> cases;
  // The distances cut "3*2.5" at different places: 1 leaves only the 3 in the first block, 2
  // leaves "3*", 3 leaves "3*2", and with 5 the value fits exactly but the blank that ends it is
  // in the next block. With 16 and 17 the entire text ends inside the first block.
  for (const std::size_t before : {1u, 2u, 3u, 5u, 16u, 17u}) {
    const std::string lead(input_block_size - before, ' ');
    cases.push_back({"3*2.5 starting " + std::to_string(before) + " before the end",
                     lead + "3*2.5 7\n8\n",
                     {2.5, 2.5, 2.5, 7},
                     read_status::ok,
                     8,
                     read_status::ok});
    // With 2 before the end the star is the last byte of the block. Whether it is a null repeat or
    // the start of a value depends on the next byte, so the reader must fetch the next block
    // before deciding.
    cases.push_back({"2* starting " + std::to_string(before) + " before the end",
                     lead + "2* 7\n8\n",
                     {unset, unset, 7},
                     read_status::ok,
                     8,
                     read_status::ok});
    // The sign, the point and the exponent each land on the cut for some distance or other side of
    // it, and the result must still be the same float as the literal -12.345f.
    cases.push_back({"-1234.5e-2 starting " + std::to_string(before) + " before the end",
                     lead + "-1234.5e-2\n8\n",
                     {-12.345f},
                     read_status::ok,
                     8,
                     read_status::ok});
  }
  check_cases(cases);
}

// Results must not depend on which path reads a value. The pair of 15 and 16 characters sits on
// either side of the shortcut's limit with the same number, 2.5. In "2.5x" the shortcut must not
// deliver 2.5 and leave the x behind. Bytes from 0x80 are negative where char is signed, so they
// need a case of their own. In the literals a blank follows each hex escape, because a following
// hex digit would be taken into the escape.
TEST(ReadRecord, PlainValuesHandOverToTheGeneralScan) {
  // Lines long enough for the shortcut of plain values, each with something after a
  // plain value that only the general scan deals with.
  check_cases({
      {"plain values all through", "1.5 2.5 3.5 4.5\n8\n", {1.5, 2.5, 3.5}, read_status::ok, 8, read_status::ok},
      {"runs of spaces, as between written fields",
       "      1.50000000          2.50000000    \n8\n",
       {1.5, 2.5},
       read_status::ok,
       8,
       read_status::ok},
      {"a value ended by a tab", "1.5\t2.5 3.5 4.5\n8\n", {1.5, 2.5, 3.5}, read_status::ok, 8, read_status::ok},
      {"a value ended by a carriage return",
       "1.5 2.5 3.5\r\n8\n",
       {1.5, 2.5, 3.5},
       read_status::ok,
       8,
       read_status::ok},
      {"a value ended by a comma, then a null",
       "1.5,,3.5 4.5 5.5\n8\n",
       {1.5, unset, 3.5},
       read_status::ok,
       8,
       read_status::ok},
      {"a value ended by a slash", "1.5 2.5/9 9 9 9 9\n8\n", {1.5, 2.5, unset}, read_status::ok, 8, read_status::ok},
      {"a repeat after plain values", "1.5 2*2.5 3.5 4.5\n8\n", {1.5, 2.5, 2.5}, read_status::ok, 8, read_status::ok},
      {"a value on the next line", "1.5 2.5\n3.5 4.5 5.5\n8\n", {1.5, 2.5, 3.5}, read_status::ok, 8, read_status::ok},
      {"15 characters: still plain",
       "1.5 2.5000000000000 3.5\n8\n",
       {1.5, 2.5, 3.5},
       read_status::ok,
       8,
       read_status::ok},
      {"16 characters: the general scan",
       "1.5 2.50000000000000 3.5\n8\n",
       {1.5, 2.5, 3.5},
       read_status::ok,
       8,
       read_status::ok},
      {"a bad plain value skips its line",
       "1.5 2.5x 3.5 4.5\n8\n",
       {1.5, unset, unset},
       read_status::bad_value,
       8,
       read_status::ok},
      {"a control character inside a value",
       "1.5 2.5\x01 3.5 4.5\n8\n",
       {1.5, unset, unset},
       read_status::bad_value,
       8,
       read_status::ok},
      {"a byte from 0x80 inside a value",
       "1.5 2\xc3\xa9 3.5 4.5\n8\n",
       {1.5, unset, unset},
       read_status::bad_value,
       8,
       read_status::ok},
  });
}

TEST(ReadRecord, EndStateMovesOnlyWhenAReadMeetsTheEnd) {
  testsupport::scratch_dir dir;
  dir.write("in.dat", "1 2\n");
  text_file file = open_or_create(dir / "in.dat");
  // Opening alone does not look for the end, so the state starts at before_end.
  EXPECT_EQ(file.state(), end_state::before_end);
  float a = unset;
  float b = unset;
  EXPECT_EQ(read_record_with_status(file, {a, b}), read_status::ok);
  EXPECT_EQ(file.state(), end_state::before_end) << "consuming the last line is not meeting the end";
  EXPECT_EQ(read_record_with_status(file, {a}), read_status::end_of_file);
  EXPECT_EQ(file.state(), end_state::past_end);
  // The item still holds the 1 of the first read; resetting it lets the last check show that a
  // past_end read assigns nothing.
  a = unset;
  EXPECT_EQ(read_record_with_status(file, {a}), read_status::past_end);
  EXPECT_EQ(a, unset);
}

// ---- messages

class ReaderMessage : public testing::TestWithParam<textrec_tests::reader_message_case> {};

// Each case may need several reads before the one whose message matters. Only the last read is
// judged.
TEST_P(ReaderMessage, NamesTheFileAndTheLineWhereTheReadStopped) {
  const textrec_tests::reader_message_case& c = GetParam();
  testsupport::scratch_dir dir;
  dir.write("in.dat", c.content);
  text_file file = open_existing_read_only(dir / "in.dat");
  // Declared in this scope so that the storage handed to items_of outlives every read made through
  // items.
  std::vector<float> reals;
  std::vector<std::int32_t> counts;
  const std::vector<record_item> items = textrec_tests::items_of(c, reals, counts);
  // Old text shows whether a read replaces the message or appends to it. It reaches the checked
  // read directly when a case asks for a single read.
  std::string message = "left from before";
  // Starts at 1 because the checked read below is the last of c.reads; for c.reads of 1 the loop
  // does nothing. The statuses of these earlier reads are dropped on purpose.
  for (int i = 1; i < c.reads; ++i) (void)read_record_with_message(file, items, message);
  EXPECT_EQ(read_record_with_message(file, items, message), c.status);
  // the name as given at open, here a whole path
  EXPECT_EQ(message, dir / c.message);
}

// Makes a separate test of each case, so one failure does not hide the others. googletest requires
// the names that test_name returns to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(EveryMessage, ReaderMessage, testing::ValuesIn(textrec_tests::reader_message_cases()),
                         textrec_tests::test_name);

// An ignored item still has to be checked as a number and counted. For "1 x 3" both handles must
// report a bad value at item 2, and for "1 2*5" the repeat must pass through the ignored item so
// that the third still gets 5.
TEST(ReadRecordWithMessage, AnIgnoredRealIsReadLikeARealAndKeptNowhere) {
  // Each text read twice with three items, the second a Real and then ignored_real:
  // the same status and message, the same first and third values, the same next read.
  const std::pair<const char*, std::string> cases[] = {
      {"plain values", "1 2 3\n4\n"},
      {"written fields", "   1.00000000      -2.50000000E-07   3.00000000    \n4\n"},
      {"a value of 17 characters", "1 12345678901234567 3\n4\n"},
      {"a long mantissa", "1 1.00000000000000000000000001e5 3\n4\n"},
      {"words", "1 -Infinity 3\n1 nan(7) 3\n"},
      {"every marker", "1 2d5 3\n1 2Q-5 3\n1 2+5 3\n"},
      {"across lines", "1\n2\n3\n4\n"},
      {"a null value", "1,,3\n4\n"},
      {"a repeat over it", "1 2*5\n4\n"},
      {"a null repeat over it", "1 2*\n4\n"},
      {"a slash before it", "1 /\n4\n"},
      // faults in the ignored value: the message names item 2 and its line
      {"not a number", "1 x 3\n4\n"},
      {"a marker without digits", "1 2e 3\n4\n"},
      {"a bare sign", "1 - 3\n4\n"},
      {"two points", "1 2..5 3\n4\n"},
      {"a bad value after a repeat", "1 2*y\n4\n"},
      {"the end before it", "1\n"},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    testsupport::scratch_dir dir;
    dir.write("in.dat", content);
    // Two handles on the same file keep separate positions, so neither read moves the other.
    text_file as_real = open_existing_read_only(dir / "in.dat");
    text_file as_ignored = open_existing_read_only(dir / "in.dat");
    // The second read shows that both handles stopped at the same place, after a success as well
    // as after a fault.
    for (int read = 1; read <= 2; ++read) {
      SCOPED_TRACE("read " + std::to_string(read));
      float a = unset;
      float b = unset;
      float c = unset;
      float ignored_a = unset;
      float ignored_c = unset;
      std::string message;
      std::string ignored_message;
      const read_status status = read_record_with_message(as_real, {a, b, c}, message);
      EXPECT_EQ(read_record_with_message(as_ignored, {ignored_a, ignored_real, ignored_c}, ignored_message), status);
      EXPECT_EQ(ignored_message, message);
      // Bits are compared because == would let -0 pass for 0. The middle value b has no
      // counterpart, since ignored_real keeps nothing.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(ignored_a), std::bit_cast<std::uint32_t>(a));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(ignored_c), std::bit_cast<std::uint32_t>(c));
    }
  }
}

// The doubles are narrowed and compared with the Reals for agreement, then one record with its own
// expected values checks the precision that narrowing would hide.
TEST(ReadRecordWithMessage, ADoubleItemIsReadLikeARealWithDoublePrecision) {
  // Each text read twice with three items, as Reals and as doubles: the same status and
  // message, the same items assigned, each double the value its Real rounds from.
  const std::pair<const char*, std::string> cases[] = {
      {"plain values", "1 2 3\n4\n"},
      {"written fields", "   1.00000000      -2.50000000E-07   3.00000000    \n4\n"},
      {"double fields", "   1.0000000000000000       -2.5000000000000000E-007 0.30000000000000000\n4\n"},
      {"every marker", "1 2d5 3\n1 2Q-5 3\n1 2+5 3\n"},
      {"words", "1 -Infinity 3\n1 nan(7) 3\n"},
      {"across lines", "1\n2\n3\n4\n"},
      {"a null value", "1,,3\n4\n"},
      {"a repeat", "1 2*5\n4\n"},
      {"a null repeat", "1 2*\n4\n"},
      {"a slash", "1 /\n4\n"},
      {"not a number", "1 x 3\n4\n"},
      {"two points", "1 2..5 3\n4\n"},
      {"a zero repeat", "1 0*5\n4\n"},
      {"the end before the last", "1 2\n"},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    testsupport::scratch_dir dir;
    dir.write("in.dat", content);
    text_file as_real = open_existing_read_only(dir / "in.dat");
    text_file as_double = open_existing_read_only(dir / "in.dat");
    for (int read = 1; read <= 2; ++read) {
      SCOPED_TRACE("read " + std::to_string(read));
      float reals[3] = {unset, unset, unset};
      // The same start value as the Reals: an item that only one of the two reads assigns then
      // shows up as a difference, and one that both leave alone compares equal.
      double doubles[3] = {unset, unset, unset};
      std::string message;
      std::string double_message;
      const read_status status = read_record_with_message(as_real, {reals[0], reals[1], reals[2]}, message);
      EXPECT_EQ(read_record_with_message(as_double, {doubles[0], doubles[1], doubles[2]}, double_message), status);
      EXPECT_EQ(double_message, message);
      for (int i = 0; i < 3; ++i) {
        // Narrowing a NaN need not give the bits that the Real read produced, so for nan(7) only
        // being a NaN is required.
        if (std::isnan(reals[i])) {
          EXPECT_TRUE(std::isnan(doubles[i]));
        } else {
          EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(doubles[i])),
                    std::bit_cast<std::uint32_t>(reals[i]));
        }
      }
    }
  }
  // values a Real cannot tell apart, or cannot hold
  testsupport::scratch_dir dir;
  // At this size floats lie 128 apart, so the first two numbers would both become 1700000000. The
  // repeat fills d[2] and d[3], the second of the two commas leaves d[4] alone, 1.5D300 is too
  // large for a float, and 7-310 means 7e-310. The slash leaves d[7] and count unchanged.
  dir.write("in.dat", "1700000026 1700000038, 2*60123.4567 ,, 1.5D300 7-310 / 9\n");
  text_file file = open_existing_read_only(dir / "in.dat");
  std::int32_t count = 0;
  double d[8] = {unset, unset, unset, unset, unset, unset, unset, unset};
  std::string message;
  // Stops here on failure, with the reader's message, because the comparisons below mean nothing
  // unless the whole record was read.
  ASSERT_EQ(read_record_with_message(file, {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], count}, message),
            read_status::ok)
      << message;
  const double want[8] = {1700000026.0, 1700000038.0, 60123.4567, 60123.4567, unset, 1.5e300, 7e-310, unset};
  // Comparing bits with the literals catches a value that went through a float on its way:
  // 60123.4567 would come out as 60123.45703125.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::bit_cast<std::uint64_t>(d[i]), std::bit_cast<std::uint64_t>(want[i]));
  EXPECT_EQ(count, 0);
}

TEST(ReadRecordWithMessage, ReadErrorsAndHandlesThatCannotBeRead) {
  testsupport::scratch_dir dir;
  dir.write("in.dat", "1\n");
  float value = unset;
  std::string message;

  text_file source = open_existing_read_only(dir / "in.dat");
  EXPECT_EQ(read_record_with_message(source, {value}, message), read_status::ok);
  EXPECT_EQ(message, "") << "a read that succeeds clears the message";

  // A directory can be opened for reading, and the failure comes only from the read itself. That
  // makes it a simple way to get a read_error, with the system's own text at the end of the
  // message.
  text_file directory = open_existing_read_only(dir.path());
  EXPECT_EQ(read_record_with_message(directory, {value}, message), read_status::read_error);
  EXPECT_EQ(message, dir.path() + ":1: cannot read: Is a directory") << "the file and line first";

  // Handles that cannot be read are turned away before any line is involved, so these two messages
  // carry neither a file name nor a line number.
  text_file never_opened;
  EXPECT_EQ(read_record_with_message(never_opened, {value}, message), read_status::not_readable);
  EXPECT_EQ(message, "file is not open");
  EXPECT_EQ(read_record_with_message(standard_output(), {value}, message), read_status::not_readable);
  EXPECT_EQ(message, "file opened for writing only");
  // Still the 1 from the first read: the three failed reads in between left the item alone.
  EXPECT_EQ(value, 1.0f);
}

// Each file is read as records of three Reals, to its end; every read is described
// as "first-last" lines, "!item" for the item a failed read stopped at and "+" for
// values passed over after a whole read.
TEST(ReadRecordWithExtent, TellsWhereEachRecordLay) {
  struct test_case {
    std::string name;
    std::string content;
    std::string want;
  };
  const test_case cases[] = {
      {"one record a line", "1 2 3\n4 5 6\n", "1-1 2-2 end@2"},
      {"a record across lines, empty lines before it", "1\n2\n3\n\n\n4 5\n6\n", "1-3 6-7 end@7"},
      {"more values than items", "1 2 3 4\n5 6 7\n", "1-1+ 2-2 end@2"},
      // A decimal comma splits a value in two: the row's last value is passed over.
      {"a decimal comma", "1 2,5 3\n", "1-1+ end@1"},
      {"one separator after the last value is no value", "1, 2, 3,\n4;5;6; \r\n", "1-1 2-2 end@2"},
      {"a slash ends the record on purpose", "1 2 / a note\n1 2 3 / 4\n", "1-1 2-2 end@2"},
      {"a slash on a later line of the record", "1\n\n2\n/\n", "1-4 end@4"},
      {"blanks after the last value", "1 2 3 \t\r\n", "1-1 end@1"},
      {"a bad value", "1 O.5 3\n4 5 6\n", "1-1!2 2-2 end@2"},
      {"a bad value on a later line of the record", "1\n2 x\n", "1-2!3 end@2"},
      {"the end within a record", "1 2 3\n4 5\n", "1-1 2-2!3"},
      {"the last line without a line feed", "1 2 3 4", "1-1+ end@1"},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::scratch_dir dir;
    dir.write("in.dat", c.content);
    text_file file = open_existing_read_only(dir / "in.dat");
    std::string described;
    // The bound keeps a reader that fails to reach the end from looping forever; the longest list
    // here needs three reads.
    for (int reads = 0; reads < 10; ++reads) {
      float a = unset, b = unset, d = unset;
      std::string message;
      read_extent extent;
      const read_status status = read_record_with_extent(file, {a, b, d}, message, extent);
      if (!described.empty()) described += ' ';
      // Stopping at item 1 means that no value was found, the ordinary end of the file. The end at
      // a later item is a record cut short and is described below with its lines, as "2-2!3" for
      // "4 5".
      if (status == read_status::end_of_file && extent.failed_item == 1) {
        described += "end@" + std::to_string(extent.last_line);
        break;
      }
      described += std::to_string(extent.first_line) + "-" + std::to_string(extent.last_line);
      // Zero stands for no failed item, so item numbers start at 1.
      if (extent.failed_item != 0) described.append(1, '!').append(std::to_string(extent.failed_item));
      if (extent.skipped_values) described += "+";
      EXPECT_EQ(message.empty(), status == read_status::ok);
      // The record was cut short by the end, and a further read would find the file already past
      // it.
      if (status == read_status::end_of_file) break;
    }
    EXPECT_EQ(described, c.want);
  }
}

// A check built on read_record_with_extent reads what a run built on
// read_record_with_status reads: the same statuses, the same values, record by record,
// through every kind of value and fault, a value longer than the limit included.
TEST(ReadRecordWithExtent, ReadsAsReadRecordWithStatus) {
  // One character more than the longest value accepted, so this text takes the path of a bad value
  // through size alone.
  const std::string overlong(1048577, '7');
  const std::string contents[] = {
      "1 2 3 4\n5,,6\n,7 8\n3*9 10\n2*\n1 / 2 3\n/\n",
      "1 x 3\n4 5 6\n1e400 -0 nan\n0x1 2 3\n",
      "1\n\n2\n \t\r\n3 4 5 6 7\n8,9;10\n11",
      "1 2 3\n" + overlong + " 4 5\n6 7 8\n",
      "1 2 3\r\n4 5,6\r\n7 8 9",
  };
  for (const std::string& content : contents) {
    // One of the texts is over a million characters long, and a failure would otherwise print it
    // in full.
    SCOPED_TRACE(content.substr(0, 40));
    testsupport::scratch_dir dir;
    dir.write("in.dat", content);
    text_file by_status = open_existing_read_only(dir / "in.dat");
    text_file by_extent = open_existing_read_only(dir / "in.dat");
    // Goes on through faults as well as successes, so a difference in where the two functions
    // resume shows up in the next read. The loop ends once past_end has been compared.
    for (int read = 1; read <= 12; ++read) {
      SCOPED_TRACE("read " + std::to_string(read));
      float a[3] = {unset, unset, unset};
      float b[3] = {unset, unset, unset};
      const read_status want = read_record_with_status(by_status, {a[0], a[1], a[2]});
      std::string message;
      read_extent extent;
      EXPECT_EQ(read_record_with_extent(by_extent, {b[0], b[1], b[2]}, message, extent), want);
      // Bits, because one text holds nan, which is unequal to itself, and -0, which == takes for
      // 0.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(std::bit_cast<std::uint32_t>(a[k]), std::bit_cast<std::uint32_t>(b[k]));
      if (want == read_status::past_end) break;
    }
  }
}

TEST(ReadRecord, TheStandardOutputChannelIsNotReadable) {
  testsupport::scratch_dir dir;
  const auto child = testsupport::run_in_child(dir.path(), [] {
    float value = unset;
    const read_status status = read_record_with_status(standard_output(), {value});
    // The report goes to standard error because standard output is the channel under test. The
    // expected "2 -99" is the integer of not_readable followed by the untouched value.
    std::fprintf(stderr, "%d %g", static_cast<int>(status), static_cast<double>(value));
  });
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.err, "2 -99");
}

// Callers keep statuses as integers (in files, as exit codes): the numbers never change.
TEST(ReadStatus, KeepsTheIntegersOfEveryVersion) {
  // Each integer is written out beside its name, so reordering the enumerators or inserting one
  // among them fails here. Only end_of_file is negative.
  const struct {
    read_status status;
    std::int32_t integer;
  } cases[] = {{read_status::ok, 0},           {read_status::end_of_file, -1}, {read_status::past_end, 1},
               {read_status::not_readable, 2}, {read_status::bad_value, 3},    {read_status::read_error, 4}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<std::int32_t>(c.status), c.integer);
}

// ---- values at the length limit

TEST(ReadRecordWithStatus, AValueLongerThanTheLimitIsABadValueAndItsLineIsSkipped) {
  testsupport::scratch_dir dir;
  // Exactly 1048576 characters with the value 5. The only digit that counts is the last one, so a
  // reader that dropped the tail would return 0.
  const std::string longest = std::string(1048575, '0') + "5";
  // A value of the longest length straddling block boundaries, then one a character
  // longer with more values on its line, then a line read normally.
  dir.write("in.dat", "1 " + longest + "\n" + longest + "7 2 3\n4\n");
  text_file file = open_or_create(dir / "in.dat");
  float first = 0.0f;
  float second = 0.0f;
  EXPECT_EQ(read_record_with_status(file, {first, second}), read_status::ok);
  EXPECT_EQ(second, 5.0f);
  // The extra 7 makes 1048577 characters. The rest of the line must be dropped although the value
  // itself was given up: a reader that stopped right after it would return 2 next.
  EXPECT_EQ(read_record_with_status(file, {first}), read_status::bad_value);
  EXPECT_EQ(read_record_with_status(file, {first}), read_status::ok);
  EXPECT_EQ(first, 4.0f) << "the rest of the overlong value's line is skipped";
}

}  // namespace
