// SPDX-License-Identifier: MIT
#include "textrec/number_parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "number/padded_parse.h"
#include "number/value_chunk.h"
#include "textrec/real_field.h"

namespace {

using textrec::parse_real;
using textrec::parse_result;

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }
float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

struct real_case {
  std::string text;
  float want;
  const char* why;
};

template <std::size_t size>
void check_cases(const real_case (&cases)[size]) {
  for (const real_case& c : cases) {
    SCOPED_TRACE(c.text + ": " + c.why);
    float got = -99.0f;
    ASSERT_EQ(parse_real(c.text, got), parse_result::ok);
    EXPECT_EQ(bits_of(got), bits_of(c.want)) << got;
  }
}

TEST(ParseReal, AcceptsEveryForm) {
  const float inf = std::numeric_limits<float>::infinity();
  const real_case cases[] = {
      // exponents
      {"150", 150.0f, "a whole number is a Real"},
      {"1.5E+2", 150.0f, "E exponent"},
      {"1.5e2", 150.0f, "lower case"},
      {"1.5D2", 150.0f, "D exponent"},
      {"1.5d-2", 0.015f, "lower-case D, negative"},
      {"1.5Q2", 150.0f, "Q exponent"},
      {"1.5+2", 150.0f, "signed exponent right after the mantissa"},
      {"1.5-3", 1.5e-3f, "negative bare exponent"},
      {"2+4", 2.0e4f, "bare exponent after a whole mantissa"},
      // mantissas
      {"5", 5.0f, "digits only"},
      {"5.", 5.0f, "point last"},
      {".5", 0.5f, "point first"},
      {"5.25", 5.25f, "point inside"},
      {"+5.25", 5.25f, "plus sign"},
      {"-5.25", -5.25f, "minus sign"},
      {"-0", -0.0f, "negative zero keeps its sign"},
      {"000000000000000000000000000000000012.5", 12.5f, "leading zeros are not significant digits"},
      {"0.000000000000000000000000000000000000001", 1e-39f, "zeros after the point count in the exponent"},
      // words
      {"Inf", inf, "Inf"},
      {"-inf", -inf, "negative Inf"},
      {"+INFINITY", inf, "Infinity in capitals"},
      {"iNfInItY", inf, "mixed case"},
      // overflow and underflow are not errors
      {"1E50", inf, "beyond the largest Real"},
      {"-1E50", -inf, "negative beyond the largest Real"},
      {"1E-50", 0.0f, "below half the smallest subnormal"},
      {"-1E-50", -0.0f, "negative underflow keeps the sign"},
      {"1e99999999999999999999999", inf, "exponent beyond any integer type"},
      {"1e-99999999999999999999999", 0.0f, "negative exponent beyond any integer type"},
  };
  check_cases(cases);
}

// The public form of the padded conversion: what follows the text in the buffer (more
// digits, an exponent's letter, a separator) is never taken into the value.
TEST(ParseRealInBuffer, AgreesWithParseRealWhateverFollows) {
  const char* const texts[] = {"0",
                               "-1.5",
                               "2.5e-3",
                               "1.5-3",
                               "7d2",
                               "nan",
                               "-Inf",
                               "1e40",
                               "123456789012345678",
                               "0.00000000000000000000000000000000000000000001",
                               "1.2.3",
                               "+",
                               "e5",
                               ""};
  for (const char* text : texts) {
    for (const char* after :
         {"9999999999999999", "e+12            ", " 1 2 3\n         ", "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"}) {
      SCOPED_TRACE(std::string(text) + " then " + after);
      std::string buffer = std::string(text) + std::string(after, 16);
      const std::size_t size = std::strlen(text);
      float want = -99.0f;
      float got = -99.0f;
      const parse_result result = parse_real(std::string_view(text, size), want);
      ASSERT_EQ(textrec::parse_real_in_buffer(buffer.data(), size, got), result);
      EXPECT_EQ(bits_of(got), bits_of(want));
      EXPECT_EQ(textrec::has_real_form_in_buffer(buffer.data(), size), result == parse_result::ok);
      double want_double = -99.0;
      double got_double = -99.0;
      ASSERT_EQ(parse_real(std::string_view(text, size), want_double), result);
      ASSERT_EQ(textrec::parse_real_in_buffer(buffer.data(), size, got_double), result);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got_double), std::bit_cast<std::uint64_t>(want_double));
    }
  }
}

TEST(ParseReal, AcceptsNaNWithOrWithoutParentheses) {
  for (const char* text : {"NaN", "nan", "-NAN", "NaN()", "nan(0x7fc00000)", "NaN(any_chars)"}) {
    SCOPED_TRACE(text);
    float got = 0.0f;
    ASSERT_EQ(parse_real(text, got), parse_result::ok);
    EXPECT_TRUE(std::isnan(got));
  }
}

TEST(ParseReal, RoundsToNearestWithTiesToEven) {
  const float largest = std::numeric_limits<float>::max();
  const real_case cases[] = {
      // 2^24 + 1 and 2^24 + 3 lie halfway between Reals two apart
      {"16777217", 16777216.0f, "tie goes to the even neighbour below"},
      {"16777219", 16777220.0f, "tie goes to the even neighbour above"},
      {"16777217.000000000000000000000000000000000000000000000000000000001", 16777218.0f,
       "a digit far beyond the tie breaks it upwards"},
      {"1.000000059604644775390625", 1.0f, "1 + 2^-24: tie to even"},
      {"1.000000059604644775390624", 1.0f, "just below the tie"},
      {"1.000000059604644775390626", 1.00000012f, "just above the tie"},
      // doubles that land exactly on a tie would round twice through double precision
      {"1.00000005960464478", 1.00000012f, "above the tie by less than a double's unit"},
      {"0.10000000149011611938", 0.1f, "the Real nearest 0.1, exactly"},
      // the overflow threshold is the largest Real plus half a unit in its last place
      {"3.4028235677973366e38", largest, "just below the threshold"},
      {"340282356779733661637539395458142568447", largest, "one below the threshold"},
      {"340282356779733661637539395458142568448", std::numeric_limits<float>::infinity(),
       "exactly the threshold: tie to even is 2^128"},
      // subnormals and underflow
      {"1.40129846e-45", from_bits(1), "smallest subnormal"},
      {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625e-46",
       0.0f, "exactly half the smallest subnormal: tie to even is zero"},
      {"7.006492321624085354618647916449580656401309709382578858785341419448955413429304e-46", from_bits(1),
       "just above half the smallest subnormal"},
      {"2.101947696487225606385594374934874196920392912814773657635602425834686624028790902229957282543182373046875e-45",
       from_bits(2), "one and a half subnormals: tie to even is two"},
      {"2.101947696487225606385594374934874196920392912814773657635602425834686624028790902229957282543182373046874e-45",
       from_bits(1), "just below one and a half subnormals"},
      {"1.1754942e-38", from_bits(0x7fffff), "largest subnormal"},
      {"1.17549435e-38", std::numeric_limits<float>::min(), "smallest normal"},
  };
  check_cases(cases);
}

TEST(ParseReal, DecidesWhereTheFastPathCannot) {
  const real_case cases[] = {
      // a tie with a negative decimal exponent: the rounded-up power of five leaves the
      // product just above the midpoint, so the exact path decides
      {"8388608.5", 8388608.0f, "tie between 2^23 and its successor goes to even below"},
      {"8388609.5", 8388610.0f, "tie goes to even above"},
      {"0.000000059604644775390625", 5.96046448e-8f, "2^-24 exactly, a Real with a negative exponent"},
      // more than 19 digits whose first 19 and first 19 plus one round apart
      {"1.0000000596046447753906250001", 1.00000012f, "19 digits lie on the tie, the rest above it"},
      {"1.0000000596046447753906249999", 1.0f, "19 digits plus one lie above the tie, the value below"},
      // the edges of the table of powers of five
      {"1e-64", 0.0f, "smallest power in the table, far below the Reals"},
      {"9999999999999999999e-64", from_bits(1), "smallest power in the table, above half a subnormal"},
      {"99999999999999999999e-65", from_bits(1), "below the table, brought into it by the dropped digit"},
      {"1e-65", 0.0f, "below the table"},
      {"0.01e40", 1e38f, "largest power the reader uses"},
      {"1e39", std::numeric_limits<float>::infinity(), "beyond the table"},
      // Reals at the edges of the field's range read back
      {"3.40282347E+38", std::numeric_limits<float>::max(), "0x7f7fffff"},
      {"0.100000001", from_bits(0x3dcccccd), "the Real nearest 0.1"},
      {"9.99999940E-02", from_bits(0x3dcccccc), "the Real below it"},
  };
  check_cases(cases);
}

TEST(ParseReal, ReadsShortValuesFromOneChunk) {
  // Values of at most 16 characters are read from one 16-byte chunk; each case puts a
  // part of the form where the chunk's masks and shifts meet an edge.
  const real_case cases[] = {
      {"1234567.89012345", 1234567.89012345f, "16 characters, the whole chunk"},
      {"1234567890123456", 1234567890123456.0f, "16 digits without a point: nothing removed, w just below 10^16"},
      {"9999999999999999", 9999999999999999.0f, "the largest w of the chunk"},
      {"-123456789012345", -123456789012345.0f, "a sign and 15 digits fill the chunk"},
      {"12345678.90123456", 12345678.90123456f, "17 characters: the general path"},
      {"-1234567890123456", -1234567890123456.0f, "17 characters with the sign"},
      {"1.2345678901E+38", 1.2345678901e38f, "16 characters ending in an exponent"},
      {".000000000000001", 1e-15f, "point first, 15 fraction digits"},
      {"123456789012345.", 123456789012345.0f, "point last in the chunk"},
      {"+.5", 0.5f, "sign, then the point"},
      {"-.5e1", -5.0f, "sign, point and exponent"},
      {"1.e5", 1e5f, "point right before the marker"},
      {"1.E-5", 1e-5f, "point right before the marker, negative exponent"},
      {"7.+2", 700.0f, "point right before a bare sign"},
      {"1e-45", 1.40129846e-45f, "one-digit-past-the-marker sign, subnormal"},
      {"1D038", 1e38f, "three exponent digits"},
      {"1q+038", 1e38f, "lower-case Q, sign and three digits"},
      {"1e0005", 1e5f, "four exponent digits: the general path"},
      {"0.000465763999", 0.000465763999f, "leading zeros of the fraction add nothing"},
      {"-0.0e5", -0.0f, "zero mantissa with an exponent"},
      {"5e-99", 0.0f, "below the table from the chunk"},
      {"5e+99", std::numeric_limits<float>::infinity(), "above the table from the chunk"},
  };
  check_cases(cases);
}

TEST(ParseReal, ReadsWideValuesFromTwoChunks) {
  // Values of 17 to 32 characters are read from two 16-byte chunks, keeping 19
  // significant digits; each case puts a part where the chunks, the 19 places or the
  // 32 bytes end.
  const real_case cases[] = {
      {"12345678.90123456", 12345678.90123456f, "17 characters, the shortest wide value"},
      {"1234567890123456.7", 1234567890123456.7f, "the point in byte 16, the second chunk's first"},
      {"123456789012345.6e-5", 1234567890.123456f, "the exponent crosses into the second chunk"},
      {"1234567890123456789", 1234567890123456789.0f, "19 digits: w just below 10^19, nothing dropped"},
      {"9999999999999999999e-10", 999999999.9999999999f, "the largest w"},
      {"12345678901234567890", 12345678901234567890.0f, "a 20th digit, zero: nothing truncated"},
      {"16777217.000000000001", 16777218.0f, "a tie but for the last digit past the 19 kept: the exact path decides"},
      {"16777217.000000000000", 16777216.0f, "the same tie, every dropped digit zero: to even"},
      {"-0.00000000000123456789012345", -1.23456789012345e-12f, "leading zeros do not count towards the 19"},
      {"0.0000000000000000000000000001e30", 100.0f, "the one significant digit in the last place"},
      {"-0000000000000000000000000000.0", -0.0f, "no significant digit at all"},
      {"1.234567890123456789012345678E+9", 1234567890.123456789f, "32 characters, the whole two chunks"},
      {"1.234567890123456789012345678E+09", 1234567890.123456789f, "33 characters: the general path"},
      {"+1.23456789012345678901234567e-3", 0.00123456789012345678f, "a leading plus, 32 characters"},
      {"1234567890.123456789012345678Q-9", 1.234567890123456789f, "a Q marker as the last bytes but two"},
      {"12345678901234567890123456789+10", 1.2345678901234567890e38f, "a bare sign in the last chunk"},
      {"123456789.12345678901234567D+1000", std::numeric_limits<float>::infinity(), "four exponent digits"},
      {"1.00000000000000000000000001e-46", 0.0f, "below the table from two chunks"},
  };
  check_cases(cases);
}

TEST(ParseReal, ReadsPaddedTextLikeAView) {
  // The reader's entry loads 16 or 32 bytes from the value's start, past its end when it
  // is short: what lies there (digits, a point, a marker, a sign) must not count.
  const char* const values[] = {"5",
                                "-5",
                                "5.",
                                ".5",
                                "1.5E+2",
                                "1.5-3",
                                "2+4",
                                "1e5",
                                "1.e5",
                                "+.5",
                                "1e",
                                "1.5E",
                                "-",
                                ".",
                                "1e+",
                                "inf",
                                "NaN",
                                "1x",
                                "0",
                                "1234567.89012345",
                                "12345678.90123456",
                                "1.5e2",
                                "6.0d1",
                                "0.0001",
                                "00.",
                                "1E+038",
                                "-9.87654321E-12",
                                "-1234567890123456",
                                "0.000000000000000123456e+2",
                                "1.234567890123456789012345678E+9",
                                "1.234567890123456789012345678E+09",
                                "1234567890123456789012345678901e",
                                "-.00000000000000000000000000001"};
  for (const char* text : values) {
    for (const char beyond : {'9', '.', 'e', '-', ' ', '\0'}) {
      SCOPED_TRACE(std::string(text) + " followed by '" + beyond + "'");
      std::string buffer = std::string(text) + std::string(textrec::detail::short_value_limit + 1, beyond);
      const std::size_t size = std::strlen(text);
      float from_view = -99.0f;
      float padded = -99.0f;
      const parse_result want = parse_real(std::string_view(buffer.data(), size), from_view);
      ASSERT_EQ(textrec::detail::parse_real_padded(buffer.data(), size, padded), want);
      EXPECT_EQ(bits_of(padded), bits_of(from_view));
    }
  }
}

TEST(ParseReal, TakesAnyNumberOfDigits) {
  // 1 followed by 5000 zeros, scaled back by 10^-5000
  std::string long_mantissa = "1" + std::string(5000, '0') + "e-5000";
  float got = 0.0f;
  ASSERT_EQ(parse_real(long_mantissa, got), parse_result::ok);
  EXPECT_EQ(got, 1.0f);

  std::string long_fraction = "0." + std::string(5000, '0') + "15e5001";
  ASSERT_EQ(parse_real(long_fraction, got), parse_result::ok);
  EXPECT_EQ(got, 1.5f);
}

TEST(ParseReal, RejectsTextThatIsNotAReal) {
  const char* cases[] = {
      "",
      "+",
      "-",
      ".",
      "+.",
      "1.2.3",
      "1e",
      "1E+",
      "1e-",
      "1.5-",
      "e5",
      ".e5",
      "1x",
      "x1",
      "1.5ee2",
      "1e5.0",
      "1e5e5",
      "--1",
      "+-1",
      "0x10",
      "infinit",
      "infinityy",
      "in",
      "nan(",
      "nan)",
      "nanx",
      "1,5",
      "1*5",
      "1 5",
      "D5",
      // forms the short path must hand on: a marker without digits, a sign in the wrong
      // place, a second marker or point
      "1.5E",
      "1d-",
      "1+e5",
      "1e+-5",
      "1e5+",
      "1ee5",
      "1..5",
      "-.",
      "+e5",
      "1.5q+",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    float got = -99.0f;
    EXPECT_EQ(parse_real(text, got), parse_result::bad_form);
    EXPECT_EQ(got, -99.0f) << "a rejected value must not be assigned";
    double got_double = -99.0;
    EXPECT_EQ(parse_real(text, got_double), parse_result::bad_form) << "the double reader accepts the same forms";
    EXPECT_EQ(got_double, -99.0);
  }
}

// Random text against strtof, which rounds correctly. Each family aims at a path of
// the conversion: any digits (the fast path, both sides of 19 digits), long decimals
// right beside a midpoint of two Reals (the truncated 19 digits and the exact path),
// the extremes of the exponent (overflow, subnormals, underflow to zero), and every
// other form of exponent, rewritten from the E form strtof reads.
std::string random_digits(std::mt19937_64& random, int count) {
  std::string digits;
  for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
  return digits;
}

// Text of a double to `digits` significant digits, exactly rounded by the C library.
std::string exponent_form(double value, int digits) {
  char text[128];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  return text;
}

void expect_as_strtof(const std::string& text, const std::string& e_form) {
  SCOPED_TRACE(text);
  float got = 0.0f;
  ASSERT_EQ(parse_real(text, got), parse_result::ok);
  ASSERT_EQ(bits_of(got), bits_of(std::strtof(e_form.c_str(), nullptr)));
}

TEST(ParseReal, MatchesTheCLibraryOnRandomText) {
  std::mt19937_64 random(12345);
  auto below = [&](unsigned n) { return static_cast<int>(random() % n); };
  for (int trial = 0; trial < 100000; ++trial) {
    // any digits, a point anywhere, an exponent from far below to far above the Reals
    const int digits = 1 + below(trial % 4 == 0 ? 60 : 19);
    std::string text = random_digits(random, digits);
    text.insert(static_cast<std::size_t>(below(static_cast<unsigned>(digits) + 1)), 1, '.');
    text += 'e' + std::to_string(below(110) - 60);
    expect_as_strtof(text, text);
  }
  for (int trial = 0; trial < 100000; ++trial) {
    // 20 to 60 digits within a unit of the last digit of a midpoint between two Reals
    const auto bits = static_cast<std::uint32_t>(random() % 0x7f7fffffu);
    const double midpoint = (double{from_bits(bits)} + double{from_bits(bits + 1)}) / 2;
    const std::string text = exponent_form(midpoint, 20 + below(41));
    expect_as_strtof(text, text);
  }
  const double largest = std::numeric_limits<float>::max();
  const double smallest = std::numeric_limits<float>::denorm_min();
  for (int trial = 0; trial < 60000; ++trial) {
    // the extremes: near and beyond overflow, subnormals, around half the smallest subnormal
    const double u = std::ldexp(static_cast<double>(random() >> 11), -53);
    double value = 0.0;
    switch (trial % 4) {
      case 0:
        value = largest * (0.999 + 0.002 * u);
        break;
      case 1:
        value = std::bit_cast<float>(static_cast<std::uint32_t>(random() % 0x00800000u));
        break;
      case 2:
        value = smallest * (0.25 + 1.5 * u);
        break;
      default:
        value = std::ldexp(1.0 + u, -126 - below(24));
        break;
    }
    const std::string text = exponent_form(value, 1 + below(trial % 3 == 0 ? 40 : 12));
    expect_as_strtof(text, text);
  }
  for (int trial = 0; trial < 60000; ++trial) {
    // D, Q, lower case and bare signed exponents, and a leading plus
    const std::string e_form =
        exponent_form(std::ldexp(static_cast<double>(random() >> 11), below(300) - 200), 1 + below(25));
    std::string text = e_form;
    const std::size_t marker = text.find('e');
    const char* const markers[] = {"E", "d", "D", "q", "Q", ""};
    std::string replacement = markers[below(6)];
    if (replacement.empty() && text[marker + 1] != '-' && text[marker + 1] != '+') replacement = "E";
    text.replace(marker, 1, replacement);
    if (below(4) == 0) text.insert(0, "+");
    expect_as_strtof(text, e_form);
  }
}

TEST(ParseReal, MatchesTheCLibraryOnShortForms) {
  // The short path's forms, and a few characters beyond its 16: a sign or none, a point
  // in every position or none, no exponent, a marker of each kind with or without a
  // sign, or a bare sign, and one to three exponent digits; through both entries.
  std::mt19937_64 random(777);
  auto below = [&](unsigned n) { return static_cast<int>(random() % n); };
  const char* const markers[] = {"E", "e", "D", "d", "Q", "q", ""};
  for (int trial = 0; trial < 200000; ++trial) {
    const char* const sign = std::array{"", "+", "-"}[static_cast<std::size_t>(below(3))];
    const int digits = 1 + below(17);
    std::string mantissa = sign + random_digits(random, digits);
    const int point = below(static_cast<unsigned>(digits) + 2);  // digits + 1: none
    if (point <= digits) mantissa.insert(std::strlen(sign) + static_cast<std::size_t>(point), ".");
    std::string text = mantissa;
    std::string e_form = mantissa;
    if (below(4) != 0) {
      const std::string marker = markers[below(7)];
      const std::string exponent_sign = marker.empty() || below(2) == 0 ? std::string(1, "+-"[below(2)]) : "";
      const std::string exponent = random_digits(random, 1 + below(3));
      text += marker + exponent_sign + exponent;
      e_form += "e" + exponent_sign + exponent;
    }
    expect_as_strtof(text, e_form);
    std::string padded = text + random_digits(random, static_cast<int>(textrec::detail::short_value_limit));
    float got = 0.0f;
    ASSERT_EQ(textrec::detail::parse_real_padded(padded.data(), text.size(), got), parse_result::ok) << text;
    ASSERT_EQ(bits_of(got), bits_of(std::strtof(e_form.c_str(), nullptr))) << text;
  }
}

TEST(ParseReal, MatchesTheCLibraryOnWideForms) {
  // The wide path's forms and their edges, 15 to 35 characters: a sign or none, up to 14
  // leading zeros, up to 30 more digits (past 19 significant ones, some zero and some
  // not), a point in every position or none, and each form of exponent; through both
  // entries.
  std::mt19937_64 random(4242);
  auto below = [&](unsigned n) { return static_cast<int>(random() % n); };
  const char* const markers[] = {"E", "e", "D", "d", "Q", "q", ""};
  int wide = 0;
  for (int trial = 0; trial < 300000; ++trial) {
    const char* const sign = std::array{"", "+", "-"}[static_cast<std::size_t>(below(3))];
    std::string digits = std::string(static_cast<std::size_t>(below(4) == 0 ? below(15) : 0), '0');
    digits += random_digits(random, 1 + below(30));
    if (below(3) == 0 && digits.size() > 19) {
      // zeros from some place past the 19th on, but for a last digit that may be zero too
      std::fill(digits.begin() + 19 + below(static_cast<unsigned>(digits.size()) - 19), digits.end(), '0');
      digits.back() = static_cast<char>('0' + below(2));
    }
    const int point = below(static_cast<unsigned>(digits.size()) + 2);  // size + 1: none
    if (point <= static_cast<int>(digits.size())) digits.insert(static_cast<std::size_t>(point), ".");
    std::string text = sign + digits;
    std::string e_form = text;
    if (below(5) != 0) {
      const std::string marker = markers[below(7)];
      const std::string exponent_sign = marker.empty() || below(2) == 0 ? std::string(1, "+-"[below(2)]) : "";
      const std::string exponent = std::to_string(below(60));
      text += marker + exponent_sign + exponent;
      e_form += "e" + exponent_sign + exponent;
    }
    if (text.size() < 15 || text.size() > 35) continue;
    wide += text.size() > textrec::detail::short_value_limit && text.size() <= textrec::detail::wide_value_limit;
    expect_as_strtof(text, e_form);
    std::string padded = text + random_digits(random, static_cast<int>(textrec::detail::short_value_limit));
    float got = 0.0f;
    ASSERT_EQ(textrec::detail::parse_real_padded(padded.data(), text.size(), got), parse_result::ok) << text;
    ASSERT_EQ(bits_of(got), bits_of(std::strtof(e_form.c_str(), nullptr))) << text;
  }
  EXPECT_GT(wide, 100000);  // the wide path's sizes are most of them
}

// The digits of the midpoint between the Real of `bits` and the next one up (2^128
// above the largest), printed exactly by the C library: 113 significant digits hold
// any such midpoint. Returns the digits without trailing zeros and the decimal
// exponent of the first.
std::string exact_midpoint_digits(std::uint32_t bits, int& decimal_exponent) {
  const double next = bits == 0x7f7fffffu ? std::ldexp(1.0, 128) : double{from_bits(bits + 1)};
  const std::string text = exponent_form((double{from_bits(bits)} + next) / 2, 120);
  const std::size_t marker = text.find('e');
  std::string digits = text.substr(0, 1) + text.substr(2, marker - 2);
  digits.erase(digits.find_last_not_of('0') + 1);
  decimal_exponent = std::stoi(text.substr(marker + 1));
  return digits;
}

// The number 0.d1d2... * 10^(decimal_exponent + 1) with a point at `point` (0 to the
// number of digits) and `zeros` leading zeros.
std::string with_point(const std::string& digits, int decimal_exponent, std::size_t point, std::size_t zeros) {
  std::string text = std::string(zeros, '0') + digits;
  text.insert(zeros + point, ".");
  return text + 'e' + std::to_string(decimal_exponent + 1 - static_cast<int>(point));
}

TEST(ParseReal, MatchesTheCLibraryBesideExactMidpoints) {
  // Decimals that share their first 19 digits with the midpoint of two Reals, so that
  // only the digits after them decide the rounding: the exact midpoint (a tie), the
  // midpoint with zeros and a final 1 (just above), and its first 19 digits with any
  // tail of up to 11 digits (either side). Every binade is reached, and the ends of
  // the range (half the smallest subnormal, the overflow threshold) often.
  std::mt19937_64 random(678);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int trial = 0; trial < 150000; ++trial) {
    const std::uint32_t bits = trial % 8 == 0   ? static_cast<std::uint32_t>(below(64))
                               : trial % 8 == 1 ? 0x7f7fffffu - static_cast<std::uint32_t>(below(64))
                                                : static_cast<std::uint32_t>(below(0x7f800000u));
    int decimal_exponent = 0;
    std::string digits = exact_midpoint_digits(bits, decimal_exponent);
    switch (trial % 3) {
      case 0:
        break;
      case 1:
        digits += std::string(below(30), '0') + "1";
        break;
      default:
        digits.resize(19, '0');
        digits += random_digits(random, 1 + static_cast<int>(below(11)));
        break;
    }
    const std::string text =
        with_point(digits, decimal_exponent, below(digits.size() + 1), below(4) == 0 ? below(3) : 0);
    expect_as_strtof(text, text);
  }
}

TEST(ParseReal, ReadsBackEveryWrittenFieldExactly) {
  // nine significant digits identify every Real; sampled here, all of them in the exhaustive target
  std::mt19937 random(2024);
  for (int trial = 0; trial < 300000; ++trial) {
    const std::uint32_t bits = static_cast<std::uint32_t>(random());
    const float value = from_bits(bits);
    if (std::isnan(value)) continue;
    char text[textrec::real_field_width];
    textrec::format_real_field(value, text);
    std::string trimmed(text, sizeof text);
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    trimmed.erase(trimmed.find(' ') == std::string::npos ? trimmed.size() : trimmed.find(' '));
    float got = 0.0f;
    ASSERT_EQ(parse_real(trimmed, got), parse_result::ok) << trimmed;
    ASSERT_EQ(bits_of(got), bits) << trimmed;
  }
}

// ---- Doubles ----------------------------------------------------------------------

std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }
double double_from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

struct double_case {
  std::string text;
  double want;
  const char* why;
};

template <std::size_t size>
void check_double_cases(const double_case (&cases)[size]) {
  for (const double_case& c : cases) {
    SCOPED_TRACE(c.text + ": " + c.why);
    double got = -99.0;
    ASSERT_EQ(parse_real(c.text, got), parse_result::ok);
    EXPECT_EQ(bits_of(got), bits_of(c.want)) << got;
    // the buffer form, with digits after the value that must not be taken into it
    const std::string buffer = c.text + "1234567890123456";
    got = -99.0;
    ASSERT_EQ(textrec::parse_real_in_buffer(buffer.data(), c.text.size(), got), parse_result::ok);
    EXPECT_EQ(bits_of(got), bits_of(c.want)) << got;
  }
}

TEST(ParseDouble, AcceptsEveryFormOfTheSingleReader) {
  const double inf = std::numeric_limits<double>::infinity();
  const double_case cases[] = {
      {"150", 150.0, "a whole number"},
      {"1.5E+2", 150.0, "E exponent"},
      {"1.5e2", 150.0, "lower case"},
      {"1.5D2", 150.0, "D exponent"},
      {"1.5d-2", 0.015, "lower-case D, negative"},
      {"1.5Q2", 150.0, "Q exponent"},
      {"1.5q+2", 150.0, "lower-case Q, signed"},
      {"1.5+2", 150.0, "signed exponent right after the mantissa"},
      {"1.5-3", 1.5e-3, "negative bare exponent"},
      {"2+4", 2.0e4, "bare exponent after a whole mantissa"},
      {"-1.25-300", -1.25e-300, "bare exponent of three digits"},
      {"5.", 5.0, "point last"},
      {".5", 0.5, "point first"},
      {"+5.25", 5.25, "plus sign"},
      {"-0", -0.0, "negative zero keeps its sign"},
      {"0.1", 0.1, "the double nearest 0.1"},
      {"-inf", -inf, "negative Inf"},
      {"+Infinity", inf, "Infinity"},
      {"1E309", inf, "beyond the largest double"},
      {"-1e400", -inf, "negative overflow"},
      {"1E-400", 0.0, "below half the smallest subnormal"},
      {"-1E-400", -0.0, "negative underflow keeps the sign"},
      {"1e99999999999999999999999", inf, "exponent beyond any integer type"},
      {"1e-99999999999999999999999", 0.0, "negative exponent beyond any integer type"},
      // what the single reader would round to a Real, kept to double precision
      {"1700000026", 1700000026.0, "epoch seconds"},
      {"60123.4567", 60123.4567, "a date in MJD"},
      {"1E50", 1e50, "beyond the largest Real, within the doubles"},
      {"1e-50", 1e-50, "below the Reals, within the doubles"},
  };
  check_double_cases(cases);
  double got = 0.0;
  ASSERT_EQ(parse_real("nan(123)", got), parse_result::ok);
  EXPECT_TRUE(std::isnan(got));
}

TEST(ParseDouble, RoundsHardCasesToNearestEven) {
  const double largest = std::numeric_limits<double>::max();
  const double_case cases[] = {
      // 2^53 + 1 and 2^53 + 3 lie halfway between doubles two apart
      {"9007199254740993", 9007199254740992.0, "tie to the even neighbour below"},
      {"9007199254740995", 9007199254740996.0, "tie to the even neighbour above"},
      {"9007199254740993.000000000000000000001", 9007199254740994.0, "a 40-digit mantissa breaks the tie upwards"},
      {"9007199254740992.999999999999999999999", 9007199254740992.0, "a 40-digit mantissa just below the tie"},
      {"1.00000000000000011102230246251565404236316680908203125", 1.0, "1 + 2^-53: tie to even"},
      {"1.00000000000000011102230246251565404236316680908203124", 1.0, "just below that tie"},
      {"1.00000000000000011102230246251565404236316680908203126", 1.0000000000000002, "just above that tie"},
      // 19 digits, the most the fast path keeps, and one more
      {"1234567890123456789", 1234567890123456768.0, "19 digits"},
      {"12345678901234567891", 12345678901234567168.0, "20 digits"},
      {"9999999999999999999e-308", 9.999999999999999999e-290, "19 nines"},
      // one unit in the last place from powers of ten
      {"9.9999999999999992E-002", double_from_bits(0x3fb9999999999999), "the double below the one nearest 0.1"},
      {"0.10000000000000001", double_from_bits(0x3fb999999999999a), "the double nearest 0.1"},
      {"99999999999999984", 99999999999999984.0, "the double below 10^17"},
      {"9.9999999999999992E+022", double_from_bits(0x44b52d02c7e14af6), "the double nearest 10^23, below it"},
      {"1e23", double_from_bits(0x44b52d02c7e14af6), "10^23 lies nearer the double below"},
      // the overflow threshold is the largest double plus half a unit in its last place
      {"1.7976931348623157e308", largest, "the largest double"},
      {"1.7976931348623158079372897140530341507993413271003782693617377898044496829276475094664736e308", largest,
       "just below the threshold"},
      {"1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775872070"
       "9633028641669288791094655554785194040263065748867150582068190890200070838367627385484581771153176447"
       "5730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904"
       "174497791",
       largest, "one below the threshold"},
      {"1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775872070"
       "9633028641669288791094655554785194040263065748867150582068190890200070838367627385484581771153176447"
       "5730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904"
       "174497792",
       std::numeric_limits<double>::infinity(), "exactly the threshold: tie to even is 2^1024"},
      // subnormals and underflow
      {"4.9406564584124654E-324", double_from_bits(1), "the smallest subnormal"},
      {"2.47032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180817996"
       "1898982823477228588654633283551779698981993873980053909390631503565951557022639229085839244910518443"
       "5931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927"
       "8343384093519780155312465972635795746227664652728272200563740064854999770965994704540208281662262378"
       "5739345073633900796776193057750674017632467360096895134053553745851666113422376667860416215968046191"
       "4467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668"
       "2350898633885879256283027559956575244555072551893136908362547791869486679949683240497058210285131854"
       "51396213837722826145437693412532098591327667236328125e-324",
       0.0, "exactly half the smallest subnormal: tie to even is zero"},
      {"7.41098468761869816264853189302332058547589703921487146638378523751013260905313127797949754542453988"
       "5696948470431685765963899850655339096945981621940161728171894510697854671067917687257517734731555330"
       "7795408549809608457500958111373034747658096871009590975442271004757307809711118935784838675653998783"
       "5030152280559340465937397917907387238682993958184816601691220194564999312897984113620624844986787135"
       "7218035220901702390328579173252022052897402080290685402160661237554998340267130003581248647904138574"
       "3401875520901590172592547146296175134159774938718574737870961645638908718119841271673056017045493004"
       "7052695901657637768849082679869725733665217655679410725087643375608460039849049721491174630855395563"
       "54188641513168478436313080237596295773983001708984375e-324",
       double_from_bits(2), "one and a half subnormals: tie to even is two"},
      {"2.4703282292062328e-324", double_from_bits(1), "just above half the smallest subnormal"},
      {"2.4703282292062327e-324", 0.0, "just below half the smallest subnormal"},
      {"2.2250738585072009E-308", double_from_bits(0xfffffffffffff), "the largest subnormal"},
      {"2.2250738585072014E-308", std::numeric_limits<double>::min(), "the smallest normal"},
      {"2.2250738585072011e-308", double_from_bits(0xfffffffffffff), "between them, nearer the subnormal"},
      {"2.2250738585072012e-308", std::numeric_limits<double>::min(), "between them, nearer the normal"},
      // the ends of the table of powers of five
      {"1e-342", 0.0, "smallest power in the table"},
      {"9999999999999999999e-342", double_from_bits(2), "smallest power, a 19-digit mantissa"},
      {"99999999999999999999e-343", double_from_bits(2), "below the table, brought into it by a dropped digit"},
      {"1e-343", 0.0, "below the table"},
      {"1e308", 1e308, "largest power the reader uses"},
      {"0.001e311", 1e308, "largest power, written with more digits"},
  };
  check_double_cases(cases);
}

// The exact decimal digits of a long double, which holds the midpoint of any two
// neighbouring doubles exactly, printed by the C library (exact to 1100 digits), without
// trailing zeros, and the decimal exponent of the first.
std::string exact_long_double_digits(long double value, int& decimal_exponent) {
  char text[1200];
  std::snprintf(text, sizeof text, "%.1100Le", value);
  const std::string printed = text;
  const std::size_t marker = printed.find('e');
  std::string digits = printed.substr(0, 1) + printed.substr(2, marker - 2);
  digits.erase(digits.find_last_not_of('0') + 1);
  decimal_exponent = std::stoi(printed.substr(marker + 1));
  return digits;
}

void expect_as_strtod(const std::string& text) {
  SCOPED_TRACE(text);
  double got = 0.0;
  ASSERT_EQ(parse_real(text, got), parse_result::ok);
  ASSERT_EQ(bits_of(got), bits_of(std::strtod(text.c_str(), nullptr)));
}

TEST(ParseDouble, MatchesTheCLibraryBesideExactMidpoints) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "needs a long double of 64 significant bits";
  // The exact midpoint of two neighbouring doubles (a tie), the midpoint with zeros and
  // a final 1 (just above), and its first 19 digits with any tail (either side): in
  // every decade, at the ends of the range (half the smallest subnormal, the overflow
  // threshold), and at random.
  std::mt19937_64 random(679);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<std::uint64_t> patterns;
  for (int decade = -323; decade <= 308; ++decade) {
    const double in_decade = std::strtod(("1.5e" + std::to_string(decade)).c_str(), nullptr);
    for (int k = 0; k < 3; ++k) patterns.push_back(bits_of(in_decade) + below(1000));
  }
  for (int k = 0; k < 200; ++k) patterns.push_back(below(64));
  for (int k = 0; k < 200; ++k) patterns.push_back(0x7fefffffffffffffu - below(64));
  for (int k = 0; k < 6000; ++k) patterns.push_back(below(0x7ff0000000000000u));
  for (const std::uint64_t bits : patterns) {
    const long double low = double_from_bits(bits);
    const long double high = bits == 0x7fefffffffffffffu ? std::ldexp(1.0L, 1024) : double_from_bits(bits + 1);
    int decimal_exponent = 0;
    std::string digits = exact_long_double_digits((low + high) / 2, decimal_exponent);
    for (int variant = 0; variant < 3; ++variant) {
      std::string text = digits;
      if (variant == 1) text += std::string(below(30), '0') + "1";
      if (variant == 2) {
        text.resize(19, '0');
        text += random_digits(random, 1 + static_cast<int>(below(11)));
      }
      expect_as_strtod(with_point(text, decimal_exponent, below(text.size() + 1), below(4) == 0 ? below(3) : 0));
    }
  }
}

TEST(ParseDouble, MatchesTheCLibraryOnRandomText) {
  std::mt19937_64 random(12346);
  auto below = [&](unsigned n) { return static_cast<int>(random() % n); };
  const char* const markers[] = {"E", "e", "d", "D", "q", "Q", ""};
  for (int trial = 0; trial < 100000; ++trial) {
    // any digits, a point anywhere, an exponent from far below to far above the doubles
    const int digits = 1 + below(trial % 4 == 0 ? 60 : 19);
    std::string text = random_digits(random, digits);
    text.insert(static_cast<std::size_t>(below(static_cast<unsigned>(digits) + 1)), 1, '.');
    text += 'e' + std::to_string(below(720) - 370);
    expect_as_strtod(text);
  }
  for (int trial = 0; trial < 60000; ++trial) {
    // the extremes: near and beyond overflow, subnormals, around half the smallest subnormal
    const long double u = std::ldexp(static_cast<long double>(random()), -64);
    long double value = 0.0L;
    switch (trial % 3) {
      case 0:
        value = std::numeric_limits<double>::max() * (0.999L + 0.002L * u);
        break;
      case 1:
        value = double_from_bits(random() % 0x0010000000000000u);
        break;
      default:
        value = std::numeric_limits<double>::denorm_min() * (0.25L + 1.5L * u);
        break;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%.*Le", below(trial % 3 == 0 ? 40 : 19), value);
    expect_as_strtod(text);
  }
  for (int trial = 0; trial < 60000; ++trial) {
    // every exponent letter, bare signed exponents and a leading sign, read as the E form
    char e_form[64];
    std::snprintf(e_form, sizeof e_form, "%.*e", below(19),
                  std::ldexp(static_cast<double>(random() >> 11), below(2000) - 1100));
    std::string text = e_form;
    const std::size_t marker = text.find('e');
    std::string replacement = markers[below(7)];
    if (replacement.empty() && text[marker + 1] != '-' && text[marker + 1] != '+') replacement = "E";
    text.replace(marker, 1, replacement);
    if (below(4) == 0) text.insert(0, below(2) == 0 ? "+" : "-");
    SCOPED_TRACE(text);
    double got = 0.0;
    ASSERT_EQ(parse_real(text, got), parse_result::ok);
    const double want = std::strtod(e_form, nullptr);
    ASSERT_EQ(bits_of(got), bits_of(text[0] == '-' ? -want : want));
  }
}

TEST(ParseDouble, ReadsBackEveryWrittenFieldExactly) {
  // seventeen significant digits identify every double; 10^9 of them in the random script
  std::mt19937_64 random(2025);
  for (int trial = 0; trial < 300000; ++trial) {
    const std::uint64_t bits = random();
    const double value = double_from_bits(bits);
    if (std::isnan(value)) continue;
    char text[textrec::double_field_width];
    textrec::format_double_field(value, text);
    std::string trimmed(text, sizeof text);
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    trimmed.erase(trimmed.find(' ') == std::string::npos ? trimmed.size() : trimmed.find(' '));
    double got = 0.0;
    ASSERT_EQ(parse_real(trimmed, got), parse_result::ok) << trimmed;
    ASSERT_EQ(bits_of(got), bits) << trimmed;
  }
}

}  // namespace
