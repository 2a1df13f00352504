// SPDX-License-Identifier: MIT
#include "textrec/real_field.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "double_field_rule.h"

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

// ---- The double field --------------------------------------------------------------

std::string double_field(double x) {
  char text[textrec::double_field_width];
  textrec::format_double_field(x, text);
  return {text, sizeof text};
}

double double_from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

struct double_field_case {
  const char* name;
  double value;
  const char* want;
};

TEST(DoubleField, WritesEveryFormInTwentyFiveCharacters) {
  const double inf = std::numeric_limits<double>::infinity();
  const double_field_case cases[] = {
      // fixed notation: seventeen significant digits, five blanks where an exponent would stand
      {"one", 1.0, "  1.0000000000000000     "},
      {"half", 0.5, " 0.50000000000000000     "},
      {"minus half", -0.5, "-0.50000000000000000     "},
      {"minus one", -1.0, " -1.0000000000000000     "},
      {"pi", 3.141592653589793, "  3.1415926535897931     "},
      {"epoch seconds", 1700000026.0, "  1700000026.0000000     "},
      {"a date in MJD", 60123.4567, "  60123.456700000002     "},
      {"2^53", 9007199254740992.0, "  9007199254740992.0     "},
      {"10^16", 1e16, "  10000000000000000.     "},
      {"largest double below 10^17 keeps the point", 99999999999999984.0, "  99999999999999984.     "},
      {"negative, seventeen integer digits", -99999999999999984.0, " -99999999999999984.     "},
      {"largest double below one", std::nextafter(1.0, 0.0), " 0.99999999999999989     "},
      // zeros keep their sign
      {"zero", 0.0, "  0.0000000000000000     "},
      {"negative zero", -0.0, " -0.0000000000000000     "},
      // the boundaries at the double nearest 0.1 and at 10^17
      {"double nearest 0.1 is fixed", 0.1, " 0.10000000000000001     "},
      {"largest double below it is exponent", std::nextafter(0.1, 0.0), "  9.9999999999999992E-002"},
      {"10^17", 1e17, "  1.0000000000000000E+017"},
      {"minus 10^18", -1e18, " -1.0000000000000000E+018"},
      {"10^23 is not a double", 1e23, "  9.9999999999999992E+022"},
      // extremes of the exponent
      {"largest finite", std::numeric_limits<double>::max(), "  1.7976931348623157E+308"},
      {"smallest normal", std::numeric_limits<double>::min(), "  2.2250738585072014E-308"},
      {"smallest subnormal", double_from_bits(1), "  4.9406564584124654E-324"},
      {"three smallest subnormals", double_from_bits(3), "  1.4821969375237396E-323"},
      {"largest subnormal", double_from_bits(0xfffffffffffff), "  2.2250738585072009E-308"},
      // exact ties round to even, in both notations
      {"tie in fixed notation, to even below", 1.00000762939453125, "  1.0000076293945312     "},
      {"tie in fixed notation, to even above", 1.00002288818359375, "  1.0000228881835938     "},
      {"tie in exponent notation, to even above", 1.00002288818359375e-2, "  1.0000228881835938E-002"},
      {"tie in exponent notation, to even below", 1.00040435791015625e-2, "  1.0004043579101562E-002"},
      {"tie with a quarter, the first decimal the seventeenth digit", 1125899906842624.25, "  1125899906842624.2     "},
      // rounding that carries into the next decade renormalises
      {"seventeen nines round up to 10^-243", double_from_bits(0x0d7b4feb7eb212cd), "  1.0000000000000000E-243"},
      // the last power of ten the digits are scaled by exactly, 10^55, and the first rounded one
      {"scaled by 10^55", 1.5e-39, "  1.5000000000000001E-039"},
      {"scaled by 10^56", double_from_bits(0x37d5c72fb1552d83), "  9.9999999999999993E-040"},
      // non-finite values
      {"positive infinity", inf, "                 Infinity"},
      {"negative infinity", -inf, "                -Infinity"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), "                      NaN"},
      {"NaN with the sign bit set is never signed", -std::numeric_limits<double>::quiet_NaN(),
       "                      NaN"},
  };
  for (const double_field_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(double_field(c.value), c.want);
  }
}

TEST(DoubleField, MatchesTheCLibraryOnRandomBitPatterns) {
  // any bits, the fixed range's binades, and the subnormals; 10^9 patterns in the random script
  std::mt19937_64 random(31);
  for (int trial = 0; trial < 300000; ++trial) {
    std::uint64_t bits = random();
    if (trial % 3 == 1) bits = (bits & 0x800fffffffffffffu) | (1019 + random() % 60) << 52;
    if (trial % 3 == 2) bits &= 0x800fffffffffffffu;
    const double x = double_from_bits(bits);
    SCOPED_TRACE(bits);
    ASSERT_EQ(double_field(x), textrec_test::double_field_by_the_rule(x));
  }
}

}  // namespace
