// SPDX-License-Identifier: MIT
#include "number/value_chunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "text/sse2_or_portable.h"

namespace {

// The masks of one chunk, as the short path sees them, for the classifier the build
// does not use on its own and for both on every byte.
textrec::detail::value_chunk chunk_of(const char (&bytes)[17]) {
  textrec::detail::value_chunk chunk{0, 0};
  for (int i = 15; i >= 8; --i) chunk.high = (chunk.high << 8) | static_cast<unsigned char>(bytes[i]);
  for (int i = 7; i >= 0; --i) chunk.low = (chunk.low << 8) | static_cast<unsigned char>(bytes[i]);
  return chunk;
}

TEST(ValueClasses, PortableClassifierMarksEachClass) {
  const textrec::detail::value_classes c = textrec::detail::classify_value_portable(chunk_of("-1.5e+9dDqQ/:\xff E"));
  EXPECT_EQ(c.digits, 0b0000'0000'0100'1010u);
  EXPECT_EQ(c.points, 0b0000'0000'0000'0100u);
  EXPECT_EQ(c.markers, 0b1000'0111'1001'0000u);
  EXPECT_EQ(c.signs, 0b0000'0000'0010'0001u);
  EXPECT_EQ(c.minus, 0b0000'0000'0000'0001u);
}

#if TEXTREC_HAS_SSE2
TEST(ValueClasses, BothClassifiersAgreeOnEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    for (int at = 0; at < 16; ++at) {
      for (const char around : {'5', '.', 'e', '-'}) {
        SCOPED_TRACE("byte " + std::to_string(byte) + " at " + std::to_string(at) + " among '" + around + "'");
        char bytes[17] = {};
        std::memset(bytes, around, 16);
        bytes[at] = static_cast<char>(byte);
        const textrec::detail::value_chunk chunk = chunk_of(bytes);
        const textrec::detail::value_classes fast = textrec::detail::classify_value_sse2(chunk);
        const textrec::detail::value_classes plain = textrec::detail::classify_value_portable(chunk);
        EXPECT_EQ(fast.digits, plain.digits);
        EXPECT_EQ(fast.points, plain.points);
        EXPECT_EQ(fast.markers, plain.markers);
        EXPECT_EQ(fast.signs, plain.signs);
        EXPECT_EQ(fast.minus, plain.minus);
      }
    }
  }
}
#endif

// The mantissa's digits of a chunk, left-aligned in 16 places, for every place of the
// point and every end, against the digits picked out of the text one by one.
TEST(MantissaValue, GathersTheDigitsOfEveryLayout) {
  std::mt19937_64 random(99);
  const std::string not_digits("eE+-.\0x", 7);  // the NUL included
  for (const bool leading_sign : {false, true}) {
    for (int point_at = 0; point_at <= 16; ++point_at) {
      for (int end = 0; end <= 16; ++end) {
        for (int trial = 0; trial < 20; ++trial) {
          char bytes[17] = {};
          std::string expected;
          for (int i = 0; i < 16; ++i) {
            const int place = i < point_at ? i : i - 1;  // where the byte lands once the point is out
            if (i == point_at) {
              bytes[i] = '.';
            } else if (i == 0 && leading_sign) {
              bytes[i] = '-';
              expected += '0';
            } else if (place >= end) {
              bytes[i] = not_digits[random() % not_digits.size()];
            } else {
              bytes[i] = static_cast<char>('0' + random() % 10);
              expected += bytes[i];
            }
          }
          expected.resize(16, '0');
          SCOPED_TRACE(std::string(bytes, 16) + ", point at " + std::to_string(point_at) + ", end " +
                       std::to_string(end));
          const textrec::detail::value_chunk chunk = chunk_of(bytes);
          const std::uint64_t want = std::stoull(expected);
          EXPECT_EQ(textrec::detail::mantissa_value_portable(chunk, leading_sign, point_at, end), want);
#if TEXTREC_HAS_SSE2
          EXPECT_EQ(textrec::detail::mantissa_value_sse2(chunk, leading_sign, point_at, end), want);
#endif
        }
      }
    }
  }
}

// The significant digits of two chunks, for every place of the point and every end,
// with and without leading zeros, against the digits picked out of the text one by one;
// and a mantissa of up to 19 places as it stands.
TEST(WideMantissa, KeepsTheFirstNineteenSignificantDigits) {
  std::mt19937_64 random(98);
  const std::string not_digits("eE+-.\0x", 7);  // the NUL included
  for (const bool leading_sign : {false, true}) {
    for (int point_at = 0; point_at <= 32; ++point_at) {
      for (int end = 0; end <= 32; ++end) {
        for (int trial = 0; trial < 20; ++trial) {
          textrec::detail::wide_chunk chunk{};
          std::string digits;  // the mantissa's digits without the point
          const int zeros = static_cast<int>(random() % 3 == 0 ? random() % 33 : 0);
          for (int i = 0; i < 32; ++i) {
            const int place = i < point_at ? i : i - 1;
            char byte = 0;
            if (i == point_at) {
              byte = '.';
            } else if (i == 0 && leading_sign) {
              byte = '-';
              digits += '0';
            } else if (place >= end) {
              byte = not_digits[random() % not_digits.size()];
            } else {
              byte = static_cast<char>(place < zeros ? '0' : '0' + random() % 10);
              digits += byte;
            }
            chunk.words[i / 8] |= std::uint64_t{static_cast<unsigned char>(byte)} << (8 * (i % 8));
          }
          const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
          std::string kept = digits.substr(first, 19);
          const bool truncated =
              digits.find_first_not_of('0', first + 19) != std::string::npos && first + 19 < digits.size();
          kept.resize(19, '0');
          const std::uint64_t want = first == digits.size() ? 0 : std::stoull(kept);
          SCOPED_TRACE(digits + ", point at " + std::to_string(point_at) + ", end " + std::to_string(end));
          const auto check = [&](const textrec::detail::wide_digits got) {
            EXPECT_EQ(got.w, want);
            if (want != 0) {
              EXPECT_EQ(got.first, static_cast<int>(first));
              EXPECT_EQ(got.truncated, truncated);
            }
          };
          check(textrec::detail::wide_mantissa_portable(chunk, leading_sign, point_at, end));
#if TEXTREC_HAS_SSE2
          check(textrec::detail::wide_mantissa_sse2(chunk, leading_sign, point_at, end));
#endif
          if (end > 19) continue;
          std::string places = digits;
          places.resize(19, '0');
          const std::uint64_t as_they_stand = std::stoull(places);
          EXPECT_EQ(textrec::detail::wide_mantissa_value_portable(chunk, leading_sign, point_at, end), as_they_stand);
#if TEXTREC_HAS_SSE2
          EXPECT_EQ(textrec::detail::wide_mantissa_value_sse2(chunk, leading_sign, point_at, end), as_they_stand);
#endif
        }
      }
    }
  }
}

}  // namespace
