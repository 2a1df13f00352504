// SPDX-License-Identifier: MIT
// The table reader at the edges of its buffer and of its rows: values that end the text
// without a line feed (where the scanners read into the padding), a failure that keeps
// the rows before it and none of its own row, the row limit, and doubles beside floats.
#include "textrec/table_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace
