// SPDX-License-Identifier: MIT
#include "textrec/real_field.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

std::string field(float x) {
  char text[textrec::real_field_width];
  textrec::format_real_field(x, text);
  return {text, sizeof text};
}

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

struct field_case {
  const char* name;
  float value;
  const char* want;
};

TEST(RealField, WritesEveryFormInSixteenCharacters) {
  const float inf = std::numeric_limits<float>::infinity();
  const field_case cases[] = {
      // fixed notation: nine significant digits, four blanks where an exponent would stand
      {"one", 1.0f, "  1.00000000    "},
      {"half", 0.5f, " 0.500000000    "},
      {"minus half", -0.5f, "-0.500000000    "},
      {"minus one", -1.0f, " -1.00000000    "},
      {"scale constant", 6.284f, "  6.28399992    "},
      {"six digits before the point", 123456.7f, "  123456.703    "},
      {"negative, six digits", -123456.7f, " -123456.703    "},
      {"ten thousand", 10000.0f, "  10000.0000    "},
      {"nine integer digits keep the point", 1.0e8f, "  100000000.    "},
      {"largest Real below 10^9", 999999936.0f, "  999999936.    "},
      // the sign's place when the point ends the digits, and nines in every digit's place
      {"negative, nine integer digits", -999999936.0f, " -999999936.    "},
      {"largest Real below one", std::nextafter(1.0f, 0.0f), " 0.999999940    "},
      // zeros keep their sign
      {"zero", 0.0f, "  0.00000000    "},
      {"negative zero", -0.0f, " -0.00000000    "},
      // the boundary at the Real nearest 0.1
      {"Real nearest 0.1 is fixed", 0.1f, " 0.100000001    "},
      {"largest Real below it is exponent", std::nextafter(0.1f, 0.0f), "  9.99999940E-02"},
      {"hundredth", 0.01f, "  9.99999978E-03"},
      // the boundary at 10^9
      {"10^9", 1.0e9f, "  1.00000000E+09"},
      {"minus 10^10", -1.0e10f, " -1.00000000E+10"},
      {"10^-5", 1.0e-5f, "  9.99999975E-06"},
      // extremes of the exponent
      {"largest finite", std::numeric_limits<float>::max(), "  3.40282347E+38"},
      {"smallest normal", std::numeric_limits<float>::min(), "  1.17549435E-38"},
      {"smallest subnormal", from_bits(1), "  1.40129846E-45"},
      {"largest subnormal", from_bits(0x7fffff), "  1.17549421E-38"},
      // exact ties round to even
      {"tie in fixed notation, to even below", 1.001953125f, "  1.00195312    "},
      {"tie below one, to even below", 0.1025390625f, " 0.102539062    "},
      // rounding that carries into the next decade renormalises
      {"nine nines round up to 10^-23", from_bits(0x19416d9a), "  1.00000000E-23"},
      // the last power of ten the digits are scaled by exactly, 10^27, and the first truncated one
      {"first Real above 10^-19, scaled by 10^27", from_bits(0x1fec1e4b), "  1.00000003E-19"},
      {"last Real below 10^-19, scaled by 10^28", from_bits(0x1fec1e4a), "  9.99999968E-20"},
      // non-finite values
      {"positive infinity", inf, "        Infinity"},
      {"negative infinity", -inf, "       -Infinity"},
      {"NaN", std::numeric_limits<float>::quiet_NaN(), "             NaN"},
      {"NaN with the sign bit set is never signed", -std::numeric_limits<float>::quiet_NaN(), "             NaN"},
  };
  for (const field_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field(c.value), c.want);
  }
}

TEST(RealField, FixedNotationShowsNineSignificantDigitsAcrossTheRange) {
  // one value per decade of the fixed range, each with its point after j digits
  const field_case cases[] = {
      {"0.x", 0.123456789f, " 0.123456791    "},      {"x.", 1.23456789f, "  1.23456788    "},
      {"xx.", 12.3456789f, "  12.3456793    "},       {"xxx.", 123.456789f, "  123.456787    "},
      {"4 digits", 1234.56789f, "  1234.56787    "},  {"5 digits", 12345.6789f, "  12345.6787    "},
      {"7 digits", 1234567.89f, "  1234567.88    "},  {"8 digits", 12345678.9f, "  12345679.0    "},
      {"9 digits", 123456789.0f, "  123456792.    "},
  };
  for (const field_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field(c.value), c.want);
  }
}

}  // namespace
