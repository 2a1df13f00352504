// SPDX-License-Identifier: MIT
// The bytes of a short or a wide value taken at once: the classes of its characters
// and its mantissa's digits, each step in an SSE2 and a portable form.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "number/eight_digits.h"
#include "number/eisel_lemire.h"
#include "text/sse2_or_portable.h"

namespace textrec::detail {

// The longest value taken in one chunk (the short form).
inline constexpr std::size_t short_value_limit = 16;

// A value's first 16 bytes: bytes 0..7 in `low`, 8..15 in `high`, the first of each
// in the lowest byte whatever the machine's byte order.
struct value_chunk {
  std::uint64_t low;
  std::uint64_t high;
};

// For each class of character a short number is made of, one bit per byte of the
// chunk, bit i for byte i.
struct value_classes {
  std::uint32_t digits;
  std::uint32_t points;
  std::uint32_t markers;  // exponent markers: E, D and Q in either case
  std::uint32_t signs;    // '+' and '-'
  std::uint32_t minus;    // '-' alone
};

// The case bit 0x20 set, E, D and Q become e, d and q, and no other byte does.
inline value_classes classify_value_portable(value_chunk chunk) {
  value_classes classes{};
  for (int i = 0; i < 16; ++i) {
    const std::uint64_t word = i < 8 ? chunk.low : chunk.high;
    const auto byte = static_cast<unsigned char>(word >> (8 * (i % 8)));
    const auto lower = static_cast<unsigned char>(byte | 0x20);
    const std::uint32_t bit = std::uint32_t{1} << i;
    if (byte >= '0' && byte <= '9') classes.digits |= bit;
    if (byte == '.') classes.points |= bit;
    if (lower == 'e' || lower == 'd' || lower == 'q') classes.markers |= bit;
    if (byte == '+' || byte == '-') classes.signs |= bit;
    if (byte == '-') classes.minus |= bit;
  }
  return classes;
}

#if TEXTREC_HAS_SSE2
// The same, one compare per class over all 16 bytes. A digit is a byte whose distance
// above '0', unsigned, is at most 9: the distance equals its minimum with 9.
inline value_classes classify_value_sse2(value_chunk chunk) {
  const __m128i bytes = _mm_set_epi64x(static_cast<long long>(chunk.high), static_cast<long long>(chunk.low));
  const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
  const auto equal = [](__m128i chunk_bytes, char c) { return _mm_cmpeq_epi8(chunk_bytes, _mm_set1_epi8(c)); };
  const auto bits = [](__m128i byte_mask) { return static_cast<std::uint32_t>(_mm_movemask_epi8(byte_mask)); };
  const __m128i above_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(above_zero, _mm_set1_epi8(9)), above_zero);
  const __m128i markers = _mm_or_si128(_mm_or_si128(equal(lower, 'e'), equal(lower, 'd')), equal(lower, 'q'));
  const __m128i minus = equal(bytes, '-');
  return {bits(digits), bits(equal(bytes, '.')), bits(markers), bits(_mm_or_si128(equal(bytes, '+'), minus)),
          bits(minus)};
}
#endif

// 0xff in bytes 32..63 and zero elsewhere: the bytes from index 32 - i have 0xff in
// bytes i and up, those from index 64 - i in the first i bytes (i from 0 to 32, for a
// window of 16 or of 32 bytes).
inline constexpr char byte_windows[96] = {
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff',
    '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff',
    '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff'};

inline value_chunk window_at(int offset) {
  return {little_endian_word(byte_windows + offset), little_endian_word(byte_windows + offset + 8)};
}

// 0xff in bytes `from` (0..16) and up.
inline value_chunk bytes_from(int from) { return window_at(32 - from); }

// 0xff in the first `count` (0..16) bytes.
inline value_chunk first_bytes(int count) { return window_at(64 - count); }

// The mantissa of a short value, its digits left-aligned in 16 digit places: the chunk's
// bytes as digits, once byte 0 is cleared if leading_sign, the byte at point_at (0..16;
// 16 for none) removed with the bytes above it moved down one place, and every byte from
// end_of_digits (0..16) on cleared. The bytes left must be digits; w < 10^16. (The SSE2
// one clears every byte that is not a digit, the sign's among them.)
inline std::uint64_t mantissa_value_portable(value_chunk chunk, bool leading_sign, int point_at, int end_of_digits) {
  // Each word blended with itself moved down one byte (the high word's first byte entering
  // the low word's last) from point_at on.
  const std::uint64_t low = (chunk.low ^ zero_characters) & ~std::uint64_t{leading_sign ? 0xffu : 0u};
  const std::uint64_t high = chunk.high ^ zero_characters;
  const value_chunk moved = bytes_from(point_at);
  const value_chunk kept = first_bytes(end_of_digits);
  const std::uint64_t low_down = (low >> 8) | (high << 56);
  const std::uint64_t digits_low = (low ^ ((low ^ low_down) & moved.low)) & kept.low;
  const std::uint64_t digits_high = (high ^ ((high ^ (high >> 8)) & moved.high)) & kept.high;
  return std::uint64_t{eight_digit_value(digits_low)} * 100000000u + eight_digit_value(digits_high);
}

#if TEXTREC_HAS_SSE2
// The number written by sixteen digit values (0..9), one per byte, the first the most
// significant: gathered with multiply-adds of neighbours in 16-bit, then 32-bit lanes:
// pairs 10 * d[2i] + d[2i+1] (at most 99), fours 100 * pair + pair (at most 9999, still
// a signed 16-bit value once packed), eights 10^4 * four + four (below 10^8).
[[gnu::always_inline]] inline std::uint64_t sixteen_digit_value_sse2(__m128i digits) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ten_and_one = _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10);
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), ten_and_one),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), ten_and_one));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
  const __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));  // the first eight's value in the low half
  return (both & 0xffffffffu) * 100000000u + (both >> 32);
}

// The same as mantissa_value_portable in one register: the point removed with a byte
// shift and a blend, then the digits gathered. Every byte that is not a digit is
// cleared, the leading sign's among them, with the classification's own digit mask
// (the same operations, which the compiler shares).
inline std::uint64_t mantissa_value_sse2(value_chunk chunk, bool /*leading_sign*/, int point_at, int end_of_digits) {
  const auto window = [](int offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(byte_windows + offset));
  };
  const __m128i bytes = _mm_set_epi64x(static_cast<long long>(chunk.high), static_cast<long long>(chunk.low));
  const __m128i above_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  __m128i digits = _mm_and_si128(above_zero, _mm_cmpeq_epi8(_mm_min_epu8(above_zero, _mm_set1_epi8(9)), above_zero));
  const __m128i moved = window(32 - point_at);
  digits = _mm_or_si128(_mm_andnot_si128(moved, digits), _mm_and_si128(moved, _mm_srli_si128(digits, 1)));
  return sixteen_digit_value_sse2(_mm_and_si128(digits, window(64 - end_of_digits)));
}
#endif

// The longest value taken in two chunks (the wide form).
inline constexpr std::size_t wide_value_limit = 32;

// A wide value's first 32 bytes, bytes 8k..8k+7 in words[k], the first of each in the
// lowest byte.
struct wide_chunk {
  std::uint64_t words[4];
};

// The significant digits of a wide value's mantissa: w, the 19 digit places from the
// first non-zero digit (`first`, counted in the mantissa without its point; the places
// past the mantissa's end zero), and whether any non-zero digit follows those places.
// When every digit is zero, w is 0.
struct wide_digits {
  std::uint64_t w;
  int first;
  bool truncated;
};

// The digits of a wide value as for mantissa_value, over 32 bytes: the byte at point_at
// (0..32) removed, every byte from end_of_digits (0..32, counted after the removal) on
// cleared, byte 0 a zero digit if leading_sign; the bytes left must be digits.
inline wide_digits wide_mantissa_portable(const wide_chunk& chunk, bool leading_sign, int point_at, int end_of_digits) {
  wide_digits digits{0, end_of_digits, false};
  int places = 0;
  for (int i = 0, place = 0; i < 32 && place < end_of_digits; ++i) {
    if (i == point_at) continue;
    const auto byte = static_cast<unsigned char>(chunk.words[i / 8] >> (8 * (i % 8)));
    const int digit = i == 0 && leading_sign ? 0 : byte - '0';
    if (places == 0 && digit == 0) {
      ++place;
      continue;
    }
    if (places == 0) digits.first = place;
    if (places < fast_digit_places) {
      digits.w = digits.w * 10 + static_cast<std::uint64_t>(digit);
      ++places;
    } else if (digit != 0) {
      digits.truncated = true;
    }
    ++place;
  }
  if (places == 0) return {0, end_of_digits, false};
  for (; places < fast_digit_places; ++places) digits.w *= 10;
  return digits;
}

// The mantissa of a wide value of at most 19 places (end_of_digits <= 19, the form of
// nearly every written double), its digits as they stand left-aligned in 19 places,
// leading zeros and all: with nothing to truncate, no search for the first significant
// digit. The bytes as for wide_mantissa.
inline std::uint64_t wide_mantissa_value_portable(const wide_chunk& chunk, bool leading_sign, int point_at,
                                                  int end_of_digits) {
  std::uint64_t w = 0;
  for (int i = 0, place = 0; place < fast_digit_places; ++i) {
    if (i == point_at) continue;
    const auto byte = static_cast<unsigned char>(chunk.words[i / 8] >> (8 * (i % 8)));
    const bool digit = place < end_of_digits && !(i == 0 && leading_sign);
    w = w * 10 + (digit ? static_cast<std::uint64_t>(byte - '0') : 0);
    ++place;
  }
  return w;
}

#if TEXTREC_HAS_SSE2
// The digit values of a wide value's first 32 bytes in two registers, bytes 0..15 and
// 16..31 (every byte that is not a digit cleared, the sign's and the point's among
// them), as they stand and with the point removed and the places past the digits
// cleared, as in mantissa_value_sse2.
struct wide_digit_bytes {
  __m128i low_as_read;
  __m128i high_as_read;
  __m128i low;
  __m128i high;
};

[[gnu::always_inline]] inline wide_digit_bytes wide_digit_bytes_sse2(const wide_chunk& chunk, int point_at,
                                                                     int end_of_digits) {
  const auto window = [](int offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(byte_windows + offset));
  };
  const auto digit_values = [](std::uint64_t first, std::uint64_t second) {
    const __m128i bytes = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
    const __m128i above_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    return _mm_and_si128(above_zero, _mm_cmpeq_epi8(_mm_min_epu8(above_zero, _mm_set1_epi8(9)), above_zero));
  };
  const __m128i low = digit_values(chunk.words[0], chunk.words[1]);
  const __m128i high = digit_values(chunk.words[2], chunk.words[3]);
  const __m128i low_down = _mm_or_si128(_mm_srli_si128(low, 1), _mm_slli_si128(high, 15));
  const __m128i high_down = _mm_srli_si128(high, 1);
  const __m128i moved_low = window(32 - point_at);
  const __m128i moved_high = window(48 - point_at);
  const __m128i low_moved = _mm_or_si128(_mm_andnot_si128(moved_low, low), _mm_and_si128(moved_low, low_down));
  const __m128i high_moved = _mm_or_si128(_mm_andnot_si128(moved_high, high), _mm_and_si128(moved_high, high_down));
  return {low, high, _mm_and_si128(low_moved, window(64 - end_of_digits)),
          _mm_and_si128(high_moved, window(80 - end_of_digits))};
}

// The same as wide_mantissa_portable. The non-zero digits' mask gives the first
// significant place and whether any lies past the 19 kept; the 19 places from the first
// are cut out of the four words with funnel shifts (the word pair (a, b) moved down s
// bits is a >> s | b << (64 - s), written with two shifts so that s = 0 is defined) and
// gathered eight at a time.
[[gnu::always_inline]] inline wide_digits wide_mantissa_sse2(const wide_chunk& chunk, bool /*leading_sign*/,
                                                             int point_at, int end_of_digits) {
  const wide_digit_bytes digits = wide_digit_bytes_sse2(chunk, point_at, end_of_digits);
  // The non-zero digits before the point's removal, those of the mantissa then moved
  // down one place from the point on: the mask does not wait for the bytes' own move.
  const __m128i zero = _mm_setzero_si128();
  const auto non_zero = [&](__m128i v) {
    return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xffffu;
  };
  const std::uint64_t raw = (non_zero(digits.low_as_read) | std::uint64_t{non_zero(digits.high_as_read)} << 16);
  const std::uint64_t below_point = (std::uint64_t{1} << point_at) - 1;
  const std::uint64_t significant =
      ((raw & below_point) | ((raw >> 1) & ~below_point)) & ((std::uint64_t{1} << end_of_digits) - 1);
  if (significant == 0) return {0, end_of_digits, false};
  const int first = std::countr_zero(significant);
  const bool truncated = (significant >> (first + fast_digit_places)) != 0;

  const std::uint64_t words[7] = {
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits.low)),
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits.low, digits.low))),
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits.high)),
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits.high, digits.high))),
      0,
      0,
      0};
  const int at = first / 8;
  const int shift = 8 * (first % 8);
  const auto cut = [&](int k) { return (words[at + k] >> shift) | ((words[at + k + 1] << 1) << (63 - shift)); };
  // places first..first+7, first+8..first+15, and first+16..first+18 as the last three
  // of eight (the five before them zero)
  const std::uint64_t w = std::uint64_t{eight_digit_value(cut(0))} * 100000000000u +
                          std::uint64_t{eight_digit_value(cut(1))} * 1000u + eight_digit_value(cut(2) << 40);
  return {w, first, truncated};
}

// The same as wide_mantissa_value_portable: the first register's sixteen digits and the
// second's first three.
[[gnu::always_inline]] inline std::uint64_t wide_mantissa_value_sse2(const wide_chunk& chunk, bool /*leading_sign*/,
                                                                     int point_at, int end_of_digits) {
  const wide_digit_bytes digits = wide_digit_bytes_sse2(chunk, point_at, end_of_digits);
  const auto places_16_to_18 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(digits.high)) & 0xffffffu;
  return sixteen_digit_value_sse2(digits.low) * 1000 + three_digit_value(places_16_to_18);
}
#endif

// The forms the conversion uses: 16 bytes at once where SSE2 is there (always on
// x86-64) and the build does not ask for the portable ones, else a byte or a word at a
// time; the tests compare both.
#if TEXTREC_USE_SSE2
inline value_classes classify_value(value_chunk chunk) { return classify_value_sse2(chunk); }
inline std::uint64_t mantissa_value(value_chunk chunk, bool leading_sign, int point_at, int end_of_digits) {
  return mantissa_value_sse2(chunk, leading_sign, point_at, end_of_digits);
}
[[gnu::always_inline]] inline wide_digits wide_mantissa(const wide_chunk& chunk, bool leading_sign, int point_at,
                                                        int end_of_digits) {
  return wide_mantissa_sse2(chunk, leading_sign, point_at, end_of_digits);
}
[[gnu::always_inline]] inline std::uint64_t wide_mantissa_value(const wide_chunk& chunk, bool leading_sign,
                                                                int point_at, int end_of_digits) {
  return wide_mantissa_value_sse2(chunk, leading_sign, point_at, end_of_digits);
}
#else
inline value_classes classify_value(value_chunk chunk) { return classify_value_portable(chunk); }
inline std::uint64_t mantissa_value(value_chunk chunk, bool leading_sign, int point_at, int end_of_digits) {
  return mantissa_value_portable(chunk, leading_sign, point_at, end_of_digits);
}
inline wide_digits wide_mantissa(const wide_chunk& chunk, bool leading_sign, int point_at, int end_of_digits) {
  return wide_mantissa_portable(chunk, leading_sign, point_at, end_of_digits);
}
inline std::uint64_t wide_mantissa_value(const wide_chunk& chunk, bool leading_sign, int point_at, int end_of_digits) {
  return wide_mantissa_value_portable(chunk, leading_sign, point_at, end_of_digits);
}
#endif

}  // namespace textrec::detail
