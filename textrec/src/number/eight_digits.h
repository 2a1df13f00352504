// SPDX-License-Identifier: MIT
// Decimal digits one, three and eight at a time: the word loads and the arithmetic that
// turns digit bytes into their number with a few multiplications.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace textrec::detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Eight characters '0', one per byte.
inline constexpr std::uint64_t zero_characters = 0x3030303030303030u;

// Eight characters from p, the first in the lowest byte.
inline std::uint64_t little_endian_word(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native != std::endian::little) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((word >> (8 * i)) & 0xffu);
    word = swapped;
  }
  return word;
}

// Up to eight characters from p, the first in the lowest byte; positions at or beyond
// end read as zero bytes, which are not digits. A short tail is read as the last eight
// characters of the text and shifted down, so nothing outside the text is touched.
inline std::uint64_t load_eight(const char* p, const char* end, const char* text_begin) {
  const auto available = end - p;
  if (available >= 8) return little_endian_word(p);
  if (available == 0) return 0;
  if (end - text_begin >= 8) return little_endian_word(end - 8) >> (8 * (8 - available));
  std::uint64_t word = 0;
  for (auto i = available; i-- > 0;) word = (word << 8) | static_cast<unsigned char>(p[i]);
  return word;
}

// How many of the word's bytes, from the lowest, are digits. With d = byte ^ '0', a
// byte is a digit exactly when d <= 9; d + 0x76 sets the top bit of each d from 10 to
// 0x7f, and d itself that of the larger ones, whose addition may carry into the next
// byte: only bytes after the first non-digit can be misjudged, and they are not counted.
inline int leading_digit_bytes(std::uint64_t word) {
  const std::uint64_t d = word ^ zero_characters;
  const std::uint64_t not_digit = ((d + 0x7676767676767676u) | d) & 0x8080808080808080u;
  return static_cast<int>(std::countr_zero(not_digit)) / 8;
}

// The number written by three digit values (0..9) in the low three bytes, the first in
// the lowest, with zero above them: in t * 10 + t / 2^8 byte 0 is 10 * b0 + b1 (no byte
// exceeds 99, so none carries), and the number is ten times that plus b2.
inline std::uint32_t three_digit_value(std::uint32_t digits) {
  return ((digits * 10 + (digits >> 8)) & 0xffu) * 10 + (digits >> 16);
}

// The number written by eight digit values (0..9), the first in the lowest byte:
// pairs 10 * b[i] + b[i+1] form in the even bytes (no byte exceeds 99), then one
// multiply each gathers pairs 0 and 2, and 1 and 3, scaled, into the upper half.
inline std::uint32_t eight_digit_value(std::uint64_t digits) {
  digits = digits * 10 + (digits >> 8);
  const std::uint64_t pairs_0_2 = digits & 0x000000ff000000ffu;
  const std::uint64_t pairs_1_3 = (digits >> 16) & 0x000000ff000000ffu;
  return static_cast<std::uint32_t>(
      (pairs_0_2 * (100 + (std::uint64_t{1000000} << 32)) + pairs_1_3 * (1 + (std::uint64_t{10000} << 32))) >> 32);
}

}  // namespace textrec::detail
