// SPDX-License-Identifier: MIT
// The table reader at the edges of its buffer and of its rows: values that end the text
// without a line feed (where the scanners read into the padding), a failure that keeps
// the rows before it and none of its own row, the row limit, and doubles beside floats.
#include "textrec/table_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "textrec/column_reader.h"
#include "textrec/record_io.h"
#include "textrec/record_reader.h"

#include "testsupport.h"

namespace {

TEST(TableReader, ValuesAtTheEndOfTheTextWithoutALineFeed) {
  struct edge {
    const char* text;
    std::vector<float> values;
    std::size_t columns;
  };
  const edge edges[] = {
      {"1.5", {1.5f}, 1},
      {"1 2\n3 4", {1, 2, 3, 4}, 2},
      {"1,2,", {1, 2, 0}, 3},
      {"2*0.25", {0.25f, 0.25f}, 2},
      {"7 3*", {7, 0, 0, 0}, 4},
      {"1 2 3\n4 /", {1, 2, 3, 4, 0, 0}, 3},
      {"   \n\t\n1.25E+01   ", {12.5f}, 1},
  };
  for (const edge& e : edges) {
    SCOPED_TRACE(e.text);
    textrec::table rows;
    const textrec::table_read got = textrec::read_table(e.text, "t", {}, rows);
    EXPECT_FALSE(got.failed()) << got.message;
    EXPECT_EQ(rows.values, e.values);
    EXPECT_EQ(rows.columns, e.columns);
  }
}

TEST(TableReader, AFailureKeepsTheRowsBeforeItAndNoneOfItsOwn) {
  textrec::table rows;
  const textrec::table_read got = textrec::read_table("1 2\n3 4\n5 x\n", "t", {.columns = {1, 2}}, rows);
  EXPECT_EQ(got.stop, textrec::table_stop::bad_value);
  EXPECT_EQ(got.line, 3);
  EXPECT_EQ(got.message, "t:3: bad real number 'x' in column 2");
  EXPECT_EQ(rows.values, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(rows.lines, (std::vector<std::int64_t>{1, 2}));
}

TEST(TableReader, TheRowLimitAndDoubles) {
  textrec::table floats;
  EXPECT_FALSE(textrec::read_table("1 2\n3 4\n5 6\n", "t", {.columns = {2}, .row_limit = 2}, floats).failed());
  EXPECT_EQ(floats.values, (std::vector<float>{2, 4}));
  // 0.1 to the nearest double, not to the nearest float widened.
  textrec::double_table doubles;
  EXPECT_FALSE(textrec::read_table("0.1 1e300\n", "t", {}, doubles).failed());
  EXPECT_EQ(doubles.values, (std::vector<double>{0.1, 1e300}));
}

TEST(TableReader, AFileThatCannotBeReadIsAValue) {
  const testsupport::scratch_dir dir;
  textrec::table rows;
  const textrec::table_read missing = textrec::read_table_file(dir / "missing", {}, rows);
  EXPECT_EQ(missing.stop, textrec::table_stop::cannot_read);
  EXPECT_EQ(missing.message, dir / "missing" + ": cannot open for reading: No such file or directory");
  EXPECT_EQ(missing.system_error, ENOENT);
  const textrec::table_read directory = textrec::read_table_file(dir.path(), {}, rows);
  EXPECT_EQ(directory.stop, textrec::table_stop::cannot_read);
  EXPECT_EQ(directory.system_error, EISDIR);
  // A file of many reads: read whole.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += std::to_string(i) + "\n";
  dir.write("big", big);
  EXPECT_FALSE(textrec::read_table_file(dir / "big", {}, rows).failed());
  ASSERT_EQ(rows.rows(), 20000u);
  EXPECT_EQ(rows.values.back(), 19999.0f);
}

// A random table whose every line holds `width` values as the record format writes
// them: numbers of every form, separators of every kind, nulls, repeats and slashes,
// blank lines between. A line separates its values by blanks or by commas and
// semicolons (a comma between digits on a line of blanks is a decimal comma), and none
// ends in a separator, where a line and a record differ; the first line, which fixes
// the width, holds every value.
std::string random_table(std::mt19937& random, std::size_t width) {
  std::uniform_int_distribution<int> percent(0, 99);
  static const char* const numbers[] = {"1",         "-2.5", "3E2",   "4d-1",   "+.5",     "1q3", "7.",
                                        "123456789", "-0",   "1e-45", "3.4e38", "6.02D23", "NaN", "-Infinity"};
  std::string text;
  const int lines = 1 + percent(random) % 40;
  for (int l = 0; l < lines; ++l) {
    if (percent(random) < 10) text += percent(random) < 50 ? "\n" : "  \t\n";
    std::size_t left = width;
    bool first = true;
    const bool blanks = percent(random) < 50;
    while (left > 0) {
      if (!first) {
        static const char* const blank_separators[] = {" ", "  ", "\t"};
        static const char* const separators[] = {",", " , ", ";", "; "};
        text += blanks ? blank_separators[percent(random) % 3] : separators[percent(random) % 4];
      }
      first = false;
      const int kind = percent(random);
      if (kind < 6 && left < width && l > 0) {  // the slash ends the line's values: the rest are 0
        text += "/ 9 x";
        left = 0;
      } else if (kind < 12 && left > 1) {
        const std::size_t copies = 1 + static_cast<std::size_t>(percent(random)) % left;
        text += std::to_string(copies) + "*" + (percent(random) < 30 ? "" : numbers[percent(random) % 14]);
        left -= copies;
      } else if (kind < 18 && !blanks && left > 1 && !text.empty() && (text.back() == ',' || text.back() == ';')) {
        text += ",";  // a null value between two separators
        --left;
        first = true;
      } else {
        text += numbers[percent(random) % 14];
        --left;
      }
    }
    text += percent(random) < 10 ? "\r\n" : "\n";
  }
  return text;
}

// Float values compared by their bits, NaN payloads included.
std::vector<std::uint32_t> bits_of(const std::vector<float>& values) {
  std::vector<std::uint32_t> bits(values.size());
  std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
  return bits;
}

// A table whose every line is one record is read alike by the table reader, by the bulk
// read of columns and by read_record, record after record: the same values, the same
// lines, over random tables of one to six columns.
TEST(TableReader, ReadsWhatTheBulkReadAndRecordByRecordReadingRead) {
  std::mt19937 random(22);
  const testsupport::scratch_dir dir;
  for (int round = 0; round < 300; ++round) {
    const std::size_t width = 1 + static_cast<std::size_t>(round % 6);
    const std::string text = random_table(random, width);
    SCOPED_TRACE(text);
    dir.write("t", text);

    textrec::table rows;
    textrec::text_file file = textrec::open_existing_read_only(dir / "t");
    const textrec::table_read got = textrec::read_table(file, {}, rows);
    ASSERT_FALSE(got.failed()) << got.message;
    ASSERT_EQ(rows.columns, width);

    std::vector<std::size_t> kept(width);
    for (std::size_t i = 0; i < width; ++i) kept[i] = i;
    std::vector<std::vector<float>> columns(width);
    std::vector<textrec::record_place> places;
    textrec::text_file again = textrec::open_existing_read_only(dir / "t");
    const textrec::column_read bulk = textrec::read_columns_into<float>(again, {width, kept}, columns, 0, &places);
    ASSERT_EQ(bulk.stop, textrec::column_stop::end_of_file) << bulk.message;

    std::vector<float> by_record;
    std::vector<float> by_columns;
    std::vector<std::int64_t> record_lines;
    textrec::text_file once_more = textrec::open_existing_read_only(dir / "t");
    for (std::size_t r = 0;; ++r) {
      std::vector<float> record(width);
      std::vector<textrec::record_item> items(record.begin(), record.end());
      std::string message;
      textrec::read_extent extent;
      if (textrec::read_record_with_extent(once_more, items, message, extent) != textrec::read_status::ok) break;
      by_record.insert(by_record.end(), record.begin(), record.end());
      record_lines.push_back(extent.first_line);
      EXPECT_FALSE(extent.skipped_values) << "record " << r + 1;
    }
    for (std::size_t r = 0; r < places.size(); ++r) {
      for (std::size_t c = 0; c < width; ++c) by_columns.push_back(columns[c][r]);
    }
    EXPECT_EQ(bits_of(rows.values), bits_of(by_record));
    EXPECT_EQ(bits_of(rows.values), bits_of(by_columns));
    EXPECT_EQ(rows.lines, record_lines);
  }
}

// A read goes on from where another stopped: after a failing line, at the next one,
// with the width the first line of values fixed; the rows of every read in order.
TEST(TableReader, ReadsOnAfterAFailureFromTheOpenFile) {
  const testsupport::scratch_dir dir;
  dir.write("t", "# two columns\n1 2\n3 x\n4\n5 6 7\n8,9\n");
  textrec::text_file file = textrec::open_existing_read_only(dir / "t");
  textrec::table rows;
  const textrec::table_options options{.columns = {2, 1}, .comments = "#"};
  std::vector<std::string> messages;
  for (;;) {
    const textrec::table_read got = textrec::read_table(file, options, rows);
    if (!got.failed()) break;
    messages.push_back(got.message);
    ASSERT_TRUE(textrec::can_read_on(got.stop));
  }
  const std::string t = dir / "t";
  EXPECT_EQ(messages, (std::vector<std::string>{t + ":3: bad real number 'x' in column 2",
                                                t + ":4: 1 value where the table has 2 (as line 2)",
                                                t + ":5: 3 values where the table has 2 (as line 2)"}));
  EXPECT_EQ(rows.values, (std::vector<float>{2, 1, 9, 8}));
  EXPECT_EQ(rows.lines, (std::vector<std::int64_t>{2, 6}));
  // At the end, a read more reads nothing and fails nothing.
  EXPECT_FALSE(textrec::read_table(file, options, rows).failed());
  EXPECT_EQ(rows.rows(), 2U);
}

// Every read of `text` until a read fails for good: the messages of the failures on the
// way and the rows, read from the open file as a caller that reads on does.
struct table_reads {
  std::vector<std::string> messages;
  textrec::table rows;
};
table_reads read_on(const std::string& text, const textrec::table_options& options) {
  table_reads reads;
  textrec::opened_file input = textrec::open_memory(text, "t");
  for (;;) {
    const textrec::table_read got = textrec::read_table(input.file, options, reads.rows);
    if (!got.failed()) break;
    reads.messages.push_back(got.message);
    if (!textrec::can_read_on(got.stop)) break;
  }
  return reads;
}

// Lines that look plain (values between blanks) but are not all a plain row, after a
// first line that is: each read as a table reads it.
TEST(TableReader, LinesThatLookPlain) {
  struct line_case {
    const char* what;
    const char* text;
    textrec::table_options options;
    std::vector<std::string> messages;
    std::vector<float> values;
    std::vector<std::int64_t> lines;
  };
  const line_case cases[] = {
      {"a separator after the last value is a null value more",
       "1 2 3\n4 5 6 ,\n7 8 9 ;\n",
       {},
       {"t:2: 4 values where the table has 3 (as line 1)", "t:3: 4 values where the table has 3 (as line 1)"},
       {1, 2, 3},
       {1}},
      {"a value more", "1 2 3\n4 5 6 7\n", {}, {"t:2: 4 values where the table has 3 (as line 1)"}, {1, 2, 3}, {1}},
      {"a value short", "1 2 3\n4 5\n", {}, {"t:2: 2 values where the table has 3 (as line 1)"}, {1, 2, 3}, {1}},
      {"comments that look like numbers", "1 2\n1 3\n2 4\n  -5 6\n", {.comments = "1-"}, {}, {2, 4}, {3}},
      {"a comment of NaN", "1 2\nNaN 3\n", {.comments = "N"}, {}, {1, 2}, {1}},
      {"a column past the line",
       "1 2\n3 4\n",
       {.columns = {1, 3}},
       {"t:1: column 3 is missing: the line holds 2 values", "t:2: column 3 is missing: the line holds 2 values"},
       {},
       {}},
      {"a column past a slash",
       "1 2 /\n3 4 5\n",
       {.columns = {3}},
       {"t:2: 3 values where the table has 2 (as line 1)"},
       {0},
       {1}},
      {"text in a column not chosen", "1 a 2\n3 b 4\n5 6 7\n", {.columns = {3, 1}}, {}, {2, 1, 4, 3, 7, 5}, {1, 2, 3}},
      {"text in a column chosen", "1 2\n3 b\n", {.columns = {2}}, {"t:2: bad real number 'b' in column 2"}, {2}, {1}},
      {"a decimal comma",
       "1.0 2.0\n1.5 2,5\n",
       {},
       {"t:2: a decimal comma in '2,5': the line separates its values by blanks, and the comma would split this one "
        "in two"},
       {1, 2},
       {1}},
      {"a repeat", "1 2\n2*3\n", {}, {}, {1, 2, 3, 3}, {1, 2}},
      {"header lines that look plain", "9 9 9\n8 8\n1 2\n3 4\n", {.skip_lines = 2}, {}, {1, 2, 3, 4}, {3, 4}},
      {"carriage returns",
       "1 2\r\n3 4\r\n\r\n5 6\r\n",
       {.columns = {2, 2, 1}},
       {},
       {2, 2, 1, 4, 4, 3, 6, 6, 5},
       {1, 2, 4}},
      {"the row limit", "1 2\n3 4\n5 6\n7 8\n", {.row_limit = 3}, {}, {1, 2, 3, 4, 5, 6}, {1, 2, 3}},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.what);
    const table_reads got = read_on(c.text, c.options);
    EXPECT_EQ(got.messages, c.messages);
    EXPECT_EQ(got.rows.values, c.values);
    EXPECT_EQ(got.rows.lines, c.lines);
  }
  // A second file read into the same table, its header lines of numbers: skipped too.
  textrec::table rows;
  const textrec::table_options header{.skip_lines = 2};
  for (const char* text : {"x y\nunits\n1 2\n", "9 9\n8 8\n3 4\n"}) {
    textrec::opened_file input = textrec::open_memory(text, "t");
    EXPECT_FALSE(textrec::read_table(input.file, header, rows).failed());
  }
  EXPECT_EQ(rows.values, (std::vector<float>{1, 2, 3, 4}));
}

// Long tables of values as the tools write fields (nine digits, which read back to the
// same float), across many blocks of input, with lines of other kinds among them: the
// same values between commas, comments, blank lines and lines with a bad value. Every
// row, line and failure as written.
TEST(TableReader, PlainLinesAcrossBlocks) {
  std::mt19937 random(2027);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  for (int round = 0; round < 8; ++round) {
    const std::size_t width = 1 + static_cast<std::size_t>(round % 4);
    textrec::table_options options{.comments = "#"};
    if (round % 2 == 1) options.columns = {width, 1};
    std::string text;
    std::vector<float> values;
    std::vector<std::int64_t> lines;
    std::vector<std::string> messages;
    for (std::int64_t line = 1; text.size() < 300000; ++line) {
      const int kind = line == 1 ? 99 : percent(random);
      if (kind < 2) {
        text += "# a comment 1 2 3\n";
      } else if (kind < 4) {
        text += "  \t\n";
      } else if (kind < 5) {
        text += "x";
        for (std::size_t v = 1; v < width; ++v) text += " 1";
        text += "\n";
        messages.push_back("t:" + std::to_string(line) + ": bad real number 'x' in column 1");
      } else {
        std::vector<float> row(width);
        const char* const separator = kind < 8 ? ", " : " ";
        for (std::size_t v = 0; v < width; ++v) {
          row[v] = value(random);
          char field[32];
          std::snprintf(field, sizeof field, "%17.9g", static_cast<double>(row[v]));
          text += (v > 0 ? separator : "") + std::string(field);
        }
        text += percent(random) < 5 ? "   \n" : "\n";
        if (options.columns.empty()) {
          values.insert(values.end(), row.begin(), row.end());
        } else {
          for (const std::size_t column : options.columns) values.push_back(row[column - 1]);
        }
        lines.push_back(line);
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const table_reads got = read_on(text, options);
    EXPECT_EQ(got.messages, messages);
    EXPECT_EQ(bits_of(got.rows.values), bits_of(values));
    EXPECT_EQ(got.rows.lines, lines);
  }
}

TEST(TableReader, ALineLongerThanTheLimitStopsTheRead) {
  const std::string line(1048577, '1');
  textrec::table rows;
  const textrec::table_read got = textrec::read_table("1\n" + line + "\n2\n", "t", {}, rows);
  EXPECT_EQ(got.stop, textrec::table_stop::line_too_long);
  EXPECT_EQ(got.message, "t:2: line longer than 1048576 characters");
  EXPECT_FALSE(textrec::can_read_on(got.stop));
  EXPECT_EQ(rows.values, (std::vector<float>{1}));
}

TEST(TableReader, ReadsAFileOpenedByTheFormsThatReturn) {
  // Memory reads as a file of that name; a table and then records go on in one read.
  textrec::opened_file text = textrec::open_memory("1.5 2*3\n4 5 6\n", "memory");
  ASSERT_TRUE(text.ok()) << text.message;
  textrec::table rows;
  EXPECT_FALSE(textrec::read_table(text.file, {.row_limit = 1}, rows).failed());
  EXPECT_EQ(rows.values, (std::vector<float>{1.5f, 3, 3}));
  float a = 0;
  float b = 0;
  float c = 0;
  textrec::read_record(text.file, {a, b, c});
  EXPECT_EQ((std::vector<float>{a, b, c}), (std::vector<float>{4, 5, 6}));
  std::string message;
  EXPECT_EQ(textrec::read_record_with_message(text.file, {a}, message), textrec::read_status::end_of_file);
  EXPECT_EQ(message, "memory:2: end of file before item 1 of the record");
  // A file open for writing only (a device as an output) is no table, and the message
  // names it.
  textrec::opened_file output = textrec::try_open_or_create("/dev/null", textrec::file_role::output);
  ASSERT_TRUE(output.ok()) << output.message;
  const textrec::table_read refused = textrec::read_table(output.file, {}, rows);
  EXPECT_EQ(refused.stop, textrec::table_stop::cannot_read);
  EXPECT_EQ(refused.system_error, EBADF);
  EXPECT_EQ(refused.message, "/dev/null: file opened for writing only");
}

}  // namespace
