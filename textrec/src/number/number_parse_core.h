// The reader's entry to the conversion of a Real, for text inside its padded input
// buffer; and the two steps of the short path that have an SSE2 and a portable form:
// the classes of a short token's bytes, and its mantissa's value.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textrec/number_parse.h"

namespace textrec::detail {

// parse_real for the size characters at text, which must be followed by at least 16
// readable bytes (as the input buffer's scan_padding guarantees): a short token is
// read with one 16-byte load, a token of 17 to 32 characters with two (within its own
// bytes and the 16 after them), what lies past its end being ignored.
parse_result parse_real_padded(const char* text, std::size_t size, float& value) noexcept;

// Whether parse_real_padded would read the same text as a Real, without converting it.
bool has_real_form_padded(const char* text, std::size_t size) noexcept;

// The longest token taken in one chunk.
inline constexpr std::size_t short_token_limit = 16;

// A token's first 16 bytes: bytes 0..7 in `low`, 8..15 in `high`, the first of each
// in the lowest byte whatever the machine's byte order.
struct token_chunk {
  std::uint64_t low;
  std::uint64_t high;
};

// For each class of character a short number is made of, one bit per byte of the
// chunk, bit i for byte i.
struct token_classes {
  std::uint32_t digits;
  std::uint32_t points;
  std::uint32_t markers;  // exponent markers: E, D and Q in either case
  std::uint32_t signs;    // '+' and '-'
  std::uint32_t minus;    // '-' alone
};

// The case bit 0x20 set, E, D and Q become e, d and q, and no other byte does.
inline token_classes classify_token_portable(token_chunk chunk) {
  token_classes classes{};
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

#if defined(__SSE2__)
// The same, one compare per class over all 16 bytes. A digit is a byte whose distance
// above '0', unsigned, is at most 9: the distance equals its minimum with 9.
inline token_classes classify_token_sse2(token_chunk chunk) {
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
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff',
    '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff',
    '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff'};

// The mantissa of a short token, its digits left-aligned in 16 digit places: the chunk's
// bytes as digits, once byte 0 is cleared if leading_sign, the byte at point_at (0..16;
// 16 for none) removed with the bytes above it moved down one place, and every byte from
// end_of_digits (0..16) on cleared. The bytes left must be digits; w < 10^16. (The SSE2
// one clears every byte that is not a digit, the sign's among them.)
std::uint64_t mantissa_value_portable(token_chunk chunk, bool leading_sign, int point_at, int end_of_digits);
#if defined(__SSE2__)
std::uint64_t mantissa_value_sse2(token_chunk chunk, bool leading_sign, int point_at, int end_of_digits);
#endif

// The longest token taken in two chunks (the wide path).
inline constexpr std::size_t wide_token_limit = 32;

// A token's first 32 bytes, bytes 8k..8k+7 in words[k], the first of each in the
// lowest byte.
struct wide_chunk {
  std::uint64_t words[4];
};

// Digits a 64-bit integer always holds: the wide path keeps the first 19 significant ones.
inline constexpr int wide_digit_places = 19;

// The significant digits of a wide token's mantissa: w, the 19 digit places from the
// first non-zero digit (`first`, counted in the mantissa without its point; the places
// past the mantissa's end zero), and whether any non-zero digit follows those places.
// When every digit is zero, w is 0.
struct wide_digits {
  std::uint64_t w;
  int first;
  bool truncated;
};

// The digits of a wide token as for mantissa_value, over 32 bytes: the byte at point_at
// (0..32) removed, every byte from end_of_digits (0..32, counted after the removal) on
// cleared, byte 0 a zero digit if leading_sign; the bytes left must be digits. The
// conversion inlines the SSE2 one where it is there; the tests compare both.
wide_digits wide_mantissa_portable(const wide_chunk& chunk, bool leading_sign, int point_at, int end_of_digits);
#if defined(__SSE2__)
wide_digits wide_mantissa_sse2(const wide_chunk& chunk, bool leading_sign, int point_at, int end_of_digits);
#endif

// The classification and the mantissa's value the conversion uses: 16 bytes at once
// where SSE2 is there (always on x86-64), else a byte or a word at a time; the tests
// compare both.
#if defined(__SSE2__)
inline token_classes classify_token(token_chunk chunk) { return classify_token_sse2(chunk); }
inline std::uint64_t mantissa_value(token_chunk chunk, bool leading_sign, int point_at, int end_of_digits) {
  return mantissa_value_sse2(chunk, leading_sign, point_at, end_of_digits);
}
#else
inline token_classes classify_token(token_chunk chunk) { return classify_token_portable(chunk); }
inline std::uint64_t mantissa_value(token_chunk chunk, bool leading_sign, int point_at, int end_of_digits) {
  return mantissa_value_portable(chunk, leading_sign, point_at, end_of_digits);
}
#endif

}  // namespace textrec::detail
