// SPDX-License-Identifier: MIT
#include "textrec/number_parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using textrec::parse_count;
using textrec::parse_result;

// Pairs a text with the result and number that parse_count must give for it; the test below walks
// a table of these and checks both the returned status and the output argument.
struct count_case {
  const char* text;
  parse_result want;
  // Compared only when `want` is ok; the 0 in the failing rows is filler.
  std::int32_t value;
};

TEST(ParseCount, AcceptsWholeNumbersInRange) {
  // Bad form outranks overflow: "99999999999999999999x" wants bad_form though its digits alone are
  // out of range. Leading zeros don't count towards the range, however many there are.
  const count_case cases[] = {
      {"0", parse_result::ok, 0},
      {"42", parse_result::ok, 42},
      {"+42", parse_result::ok, 42},
      {"-42", parse_result::ok, -42},
      {"007", parse_result::ok, 7},
      {"2147483647", parse_result::ok, 2147483647},
      {"-2147483648", parse_result::ok, -2147483647 - 1},
      {"0000000000000000000002147483647", parse_result::ok, 2147483647},
      // out of range
      {"2147483648", parse_result::out_of_range, 0},
      {"-2147483649", parse_result::out_of_range, 0},
      {"99999999999999999999999", parse_result::out_of_range, 0},
      // not a whole number
      {"10.0", parse_result::bad_form, 0},
      {"1e5", parse_result::bad_form, 0},
      {"1.", parse_result::bad_form, 0},
      {"", parse_result::bad_form, 0},
      {"+", parse_result::bad_form, 0},
      {"-", parse_result::bad_form, 0},
      {"--1", parse_result::bad_form, 0},
      {"12x", parse_result::bad_form, 0},
      {"99999999999999999999x", parse_result::bad_form, 0},
      {"inf", parse_result::bad_form, 0},
  };
  for (const count_case& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects -99, so a success that leaves `got` unwritten shows up, as does a failure
    // that writes to it.
    std::int32_t got = -99;
    EXPECT_EQ(parse_count(c.text, got), c.want);
    EXPECT_EQ(got, c.want == parse_result::ok ? c.value : -99);
  }
}

}  // namespace
