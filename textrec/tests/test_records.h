// SPDX-License-Identifier: MIT
// What the tests that write and read files share: the records of the Reals 1.0 and 2.0,
// numbered lines to fill a file with, and the location line a fatal failure begins with
// (record_writer_test.cpp, text_file_test.cpp, fatal_test.cpp).
#pragma once

#include <string>

namespace textrec_tests {

inline const std::string one = "   1.00000000    \n";  // the record of the single Real 1.0
inline const std::string two = "   2.00000000    \n";

// `count` lines holding the numbers 1 to `count`.
inline std::string lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return text;
}

// The location line of a failure at `line` of the source file `file`: the program, and
// the source file by its name alone.
inline std::string location_line(const std::string& file, int line) {
  return "textrec_tests: at " + file + ":" + std::to_string(line) + "\n";
}

}  // namespace textrec_tests
