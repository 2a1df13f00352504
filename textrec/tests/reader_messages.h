// SPDX-License-Identifier: MIT
// The reader's messages, one table for every place that checks them: the message a
// read with message sets (record_reader_test.cpp) and the fatal read's diagnostic
// (text_file_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "textrec/record_reader.h"

namespace textrec_tests {

struct reader_message_case {
  const char* name;
  std::string content;  // of "in.dat"
  const char* items;    // 'r' for a Real, 'c' for a Count
  int reads;            // of the same items; the last one is checked
  textrec::read_status status;
  std::string message;  // for the file opened as "in.dat"
};
// For gtest's listing of a parameter.
inline void PrintTo(const reader_message_case& c, std::ostream* out) { *out << c.name; }

inline std::vector<reader_message_case> reader_message_cases() {
  using namespace textrec;
  const std::string many_lines = [] {
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "1\n";
    return text;
  }();
  return {
      // the end: the file's last line, a last line without a line feed included
      {"empty file", "", "r", 1, read_status::end_of_file, "in.dat: the file is empty"},
      {"only blank lines", "\n \n\t\n", "r", 1, read_status::end_of_file,
       "in.dat:3: end of file before item 1 of the record"},
      {"end inside a record", "1 2\n3\n", "rrrr", 1, read_status::end_of_file,
       "in.dat:2: end of file before item 4 of the record"},
      {"last line without a line feed", "1\n2", "rrr", 1, read_status::end_of_file,
       "in.dat:2: end of file before item 3 of the record"},
      {"blanks on a last line without a line feed are a line", "1\n  ", "rr", 1, read_status::end_of_file,
       "in.dat:2: end of file before item 2 of the record"},
      {"blank lines after the last record", "1\n\n\n", "r", 2, read_status::end_of_file,
       "in.dat:3: end of file before item 1 of the record"},
      {"CR LF line ends", "1\r\n2\r\n", "r", 3, read_status::end_of_file,
       "in.dat:2: end of file before item 1 of the record"},
      {"lines counted across input blocks", many_lines, "r", 30001, read_status::end_of_file,
       "in.dat:30000: end of file before item 1 of the record"},
      {"read after the end", "1\n", "r", 3, read_status::past_end,
       "in.dat:1: read after the end of the file, which ends at this line"},
      {"read after the end of an empty file", "", "r", 2, read_status::past_end,
       "in.dat: read after the end of the file, which is empty"},

      // a bad value: the line holding it, and the value quoted
      {"bad real", "1 x\n", "rr", 1, read_status::bad_value, "in.dat:1: bad real number 'x' in item 2 of the record"},
      {"bad real on a continuation line after blank lines", "\n\n1\n\n2 x\n", "rrr", 1, read_status::bad_value,
       "in.dat:5: bad real number 'x' in item 3 of the record"},
      {"lines whose rest was skipped count", "1 9 9\n2 9\nx\n", "r", 3, read_status::bad_value,
       "in.dat:3: bad real number 'x' in item 1 of the record"},
      {"the line after a bad value's line", "x 9\ny\n", "r", 2, read_status::bad_value,
       "in.dat:2: bad real number 'y' in item 1 of the record"},
      {"bad integer", "1 2 10.0\n", "rrc", 1, read_status::bad_value,
       "in.dat:1: bad integer '10.0' in item 3 of the record"},
      {"integer overflow", "\n2147483648\n", "c", 1, read_status::bad_value,
       "in.dat:2: integer overflow '2147483648' in item 1 of the record"},
      {"zero repeat count, counting items from repeats", "2*1\n0*4\n", "rrr", 1, read_status::bad_value,
       "in.dat:2: zero repeat count '0*4' in item 3 of the record"},
      {"repeat count too large", "99999999999*1\n", "r", 1, read_status::bad_value,
       "in.dat:1: repeat count larger than 2147483647 '99999999999*1' in item 1 of the record"},
      {"the value of a repeat, quoted whole", "3*O.5\n", "rrr", 1, read_status::bad_value,
       "in.dat:1: bad real number '3*O.5' in item 1 of the record"},
      {"bad value past many lines and input blocks", many_lines + "x\n", "r", 30001, read_status::bad_value,
       "in.dat:30001: bad real number 'x' in item 1 of the record"},
      {"bad value after many blank lines, counted while looking for a value", std::string(100000, '\n') + "x\n", "r", 1,
       read_status::bad_value, "in.dat:100001: bad real number 'x' in item 1 of the record"},
      // the quote: cut after 40 characters, control characters escaped
      {"a long bad value is cut after 40 characters", std::string(1, '1').append(50, 'x') + "\n", "r", 1,
       read_status::bad_value, "in.dat:1: bad real number '1" + std::string(39, 'x') + "...' in item 1 of the record"},
      {"control characters in a bad value are escaped", std::string("1\x01\x7f") + '\0' + "\n", "r", 1,
       read_status::bad_value, "in.dat:1: bad real number '1\\x01\\x7F\\0' in item 1 of the record"},
      {"a value longer than the limit", std::string(1048577, '1') + "\n", "r", 1, read_status::bad_value,
       "in.dat:1: value longer than 1048576 characters '" + std::string(40, '1') + "...' in item 1 of the record"},
      // a byte-order mark is no part of the first value, and the message says it is there
      {"a UTF-8 byte-order mark",
       "\xEF\xBB\xBF"
       "1.5 2\n",
       "rr", 1, read_status::bad_value,
       "in.dat:1: bad real number '1.5' in item 1 of the record: the file begins with a UTF-8 byte-order mark, "
       "which is no part of a value"},
  };
}

// A case's name as a test's name: letters and digits, a '_' for each run of anything else.
inline std::string test_name(const testing::TestParamInfo<reader_message_case>& info) {
  std::string shown;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)) != 0) {
      shown += *c;
    } else if (!shown.empty() && shown.back() != '_') {
      shown += '_';
    }
  }
  while (!shown.empty() && shown.back() == '_') shown.pop_back();
  return shown;
}

// The items a case reads into `reals` and `counts`, each sized for them.
inline std::vector<textrec::record_item> items_of(const reader_message_case& c, std::vector<float>& reals,
                                                  std::vector<std::int32_t>& counts) {
  const std::size_t count = std::char_traits<char>::length(c.items);
  reals.assign(count, 0.0f);
  counts.assign(count, 0);
  std::vector<textrec::record_item> items;
  for (std::size_t i = 0; i < count; ++i) {
    items.push_back(c.items[i] == 'c' ? textrec::record_item(counts[i]) : textrec::record_item(reals[i]));
  }
  return items;
}

}  // namespace textrec_tests
