// SPDX-License-Identifier: MIT
#include "text/value_scanner.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "text/sse2_or_portable.h"

namespace {

using namespace textrec;

struct scan_case {
  std::string name;
  std::string text;
  std::size_t length;  // up to the first character that ends the value
  std::size_t star;    // the value's first star, detail::no_star if none
};

std::vector<scan_case> scan_cases() {
  const std::size_t none = detail::no_star;
  std::vector<scan_case> cases = {
      {"empty text", "", 0, none},
      {"a value without an end", "123.5", 5, none},
      {"a value longer than a chunk without an end", std::string(40, '7'), 40, none},
      {"a repeat", "3*2.5 1", 5, 1},
      {"a lone star", "*", 1, 0},
      {"only the first star counts", "2*3*4 ", 5, 1},
      {"a star after the end is another value's", "1.5 2*3", 3, none},
      {"a star at a chunk's last byte", "123456789012345*7 ", 17, 15},
      {"a star in the second chunk", "1234567890123456789*5 ", 21, 19},
      {"a star right after a chunk's end", "1234567890123456*5,", 18, 16},
  };
  // Every character that ends a value, in every position of three chunks, with and
  // without a star just before it.
  for (const char end : std::string(" \t\r\n,;/")) {
    for (std::size_t at = 0; at < 48; ++at) {
      const std::string digits(at, '5');
      cases.push_back({"end " + std::to_string(static_cast<int>(end)) + " at " + std::to_string(at),
                       digits + end + "9*", at, none});
      if (at > 0) {
        cases.push_back({"end " + std::to_string(static_cast<int>(end)) + " at " + std::to_string(at) + " after a star",
                         digits.substr(1) + "*" + end + "9", at, at - 1});
      }
    }
  }
  return cases;
}

using scanner = detail::value_extent (*)(const char*, std::size_t);

void check_scanner(scanner scan) {
  for (const scan_case& c : scan_cases()) {
    // What lies past the text, in the padding, is never part of it: an end or a star there is not seen.
    for (const std::string beyond : {"  ", "7 ", "**", "7*"}) {
      SCOPED_TRACE(c.name + ", '" + beyond + "' repeated beyond the text");
      std::vector<char> buffer(c.text.begin(), c.text.end());
      for (std::size_t i = 0; i < detail::scan_padding; ++i) buffer.push_back(beyond[i % 2]);
      const detail::value_extent got = scan(buffer.data(), c.text.size());
      EXPECT_EQ(got.length, c.length);
      EXPECT_EQ(got.star, c.star);
    }
  }
}

TEST(ValueScanner, Portable) { check_scanner(detail::scan_value_portable); }

#if TEXTREC_HAS_SSE2
TEST(ValueScanner, SixteenBytesAtATime) { check_scanner(detail::scan_value_sse2); }
#endif

using plain_counter = std::size_t (*)(const char*, std::size_t);

void check_plain_run(plain_counter count) {
  // Whatever ends a value or marks a repeat is never plain, nor is any control character
  // or byte from 0x80 up; what numbers are made of is.
  const std::string not_plain = std::string(" \t\r\n,;/*\x01\x1f\x80\xff") + '\0';
  const std::string plain = "0123456789.+-eEdDqQinfINFaA()x";
  for (std::size_t at = 0; at < detail::plain_chunk; ++at) {
    for (const char c : not_plain + plain) {
      SCOPED_TRACE("byte " + std::to_string(static_cast<unsigned char>(c)) + " at " + std::to_string(at));
      std::string text = std::string(at, '5') + c + std::string(40, '5');
      const bool is_plain = plain.find(c) != std::string::npos;
      EXPECT_EQ(count(text.data(), text.size()), is_plain ? detail::plain_chunk : at);
    }
  }
  // Nothing past the text counts, so the run stops at its end even among plain bytes.
  for (const std::string beyond : {"5", " "}) {
    for (std::size_t size = 0; size <= detail::plain_chunk; ++size) {
      SCOPED_TRACE(std::to_string(size) + " plain bytes, then '" + beyond + "' beyond the text");
      std::string text(size, '5');
      for (std::size_t i = 0; i < detail::scan_padding; ++i) text += beyond;
      EXPECT_EQ(count(text.data(), size), size);
    }
  }
}

TEST(PlainValueCounter, Portable) { check_plain_run(detail::plain_run_portable); }

#if TEXTREC_HAS_SSE2
TEST(PlainValueCounter, SixteenBytesAtATime) { check_plain_run(detail::plain_run_sse2); }

TEST(PlainValueCounter, BothAgreeOnEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t at = 0; at < detail::plain_chunk; ++at) {
      std::string text = std::string(at, '7') + static_cast<char>(byte) + std::string(40, '7');
      for (const std::size_t size : {at, at + 1, text.size()}) {
        SCOPED_TRACE("byte " + std::to_string(byte) + " at " + std::to_string(at) + ", size " + std::to_string(size));
        EXPECT_EQ(detail::plain_run_sse2(text.data(), size), detail::plain_run_portable(text.data(), size));
      }
    }
  }
}
#endif

#if TEXTREC_HAS_SSE2
// The one-load shortcut and the load of the next chunk against the two plain scans:
// every kind of byte after runs of spaces and values of every length around both
// 16-byte chunks, with the text ending anywhere up to past the chunk (padding that
// would continue a value beyond it) or going on with plain bytes.
TEST(PlainValueFinder, BothAgreeAroundTheChunk) {
  for (const char after : std::string("\n \t,*/5") + '\x80') {
    for (std::size_t spaces = 0; spaces <= 18; ++spaces) {
      for (std::size_t run = 0; run + spaces <= 34; ++run) {
        std::string text = std::string(spaces, ' ') + std::string(run, '4') + after + "9 " + std::string(20, '6');
        const std::size_t whole = text.size();
        text += std::string(detail::scan_padding, '8');
        for (std::size_t size = 1; size <= whole; ++size) {
          SCOPED_TRACE(std::to_string(spaces) + " spaces, " + std::to_string(run) + " plain, then byte " +
                       std::to_string(static_cast<unsigned char>(after)) + ", size " + std::to_string(size));
          const detail::plain_value fast = detail::find_plain_value_sse2(text.data(), size);
          const detail::plain_value exact = detail::find_plain_value_portable(text.data(), size);
          EXPECT_EQ(fast.start, exact.start);
          EXPECT_EQ(fast.length, exact.length);
        }
      }
    }
  }
}
#endif

using space_counter = std::size_t (*)(const char*, std::size_t);

void check_space_counter(space_counter count) {
  // Runs of every length through three chunks, ended by a value, by another blank, or
  // by the end of the text with spaces beyond it (which are not counted).
  for (std::size_t run = 0; run < 48; ++run) {
    for (const char* after : {"1", "\t", "\n", ""}) {
      const std::string text = std::string(run, ' ') + after;
      SCOPED_TRACE(std::to_string(run) + " spaces, then '" + after + "'");
      std::vector<char> buffer(text.begin(), text.end());
      buffer.resize(text.size() + detail::scan_padding, ' ');
      EXPECT_EQ(count(buffer.data(), text.size()), run);
    }
  }
}

TEST(SpaceCounter, Portable) { check_space_counter(detail::count_spaces_portable); }

#if TEXTREC_HAS_SSE2
TEST(SpaceCounter, SixteenBytesAtATime) { check_space_counter(detail::count_spaces_sse2); }
#endif

// Every byte as the first at or below the blank, or as one above it before such a byte,
// in every position of three chunks: the offset is that of the first byte from 0 to 32.
TEST(BlankOrControlFinder, EveryByteInEveryPosition) {
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t at = 0; at < 48; ++at) {
      std::string text = std::string(at, '7') + static_cast<char>(byte) + "5\n";
      text += std::string(detail::scan_padding, '\n');
      const std::size_t want = byte <= ' ' ? at : at + 2;
      SCOPED_TRACE("byte " + std::to_string(byte) + " at " + std::to_string(at));
      EXPECT_EQ(detail::blank_or_control_offset_portable(text.data()), want);
#if TEXTREC_HAS_SSE2
      EXPECT_EQ(detail::blank_or_control_offset_sse2(text.data()), want);
#endif
    }
  }
}

}  // namespace
