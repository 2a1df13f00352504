// SPDX-License-Identifier: MIT
// Finding where a value ends, and its repeat star, in one pass over the buffered text;
// and passing over the spaces between values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/sse2_or_portable.h"

namespace textrec::detail {

// Bytes readable past the end of the text handed to the SSE2 scanner: every buffer it
// scans has this much more allocated, so a 16-byte load that starts before the end
// stays inside the allocation (what it reads beyond the end is never used).
inline constexpr std::size_t scan_padding = 16;

inline constexpr std::size_t no_star = static_cast<std::size_t>(-1);

// Within a value's text: the length up to the first blank, separator or line end (the
// whole text when there is none), and the offset of its first '*' (no_star if none).
struct value_extent {
  std::size_t length;
  std::size_t star;
};

inline bool ends_value(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == '/';
}

inline value_extent scan_value_portable(const char* text, std::size_t size) {
  std::size_t star = no_star;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (ends_value(c)) return {i, star};
    if (c == '*' && star == no_star) star = i;
  }
  return {size, star};
}

#if TEXTREC_HAS_SSE2
// The same, 16 bytes at a time: one mask of the bytes that end a value and one of the
// stars per chunk. Reads up to 15 bytes past text + size (see scan_padding).
inline value_extent scan_value_sse2(const char* text, std::size_t size) {
  const auto bytes_equal_to = [](__m128i chunk, char c) { return _mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)); };
  std::size_t star = no_star;
  for (std::size_t offset = 0; offset < size; offset += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + offset));
    const __m128i blanks = _mm_or_si128(_mm_or_si128(bytes_equal_to(chunk, ' '), bytes_equal_to(chunk, '\t')),
                                        _mm_or_si128(bytes_equal_to(chunk, '\r'), bytes_equal_to(chunk, '\n')));
    const __m128i separators =
        _mm_or_si128(_mm_or_si128(bytes_equal_to(chunk, ','), bytes_equal_to(chunk, ';')), bytes_equal_to(chunk, '/'));
    auto ends = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(blanks, separators)));
    auto stars = static_cast<std::uint32_t>(_mm_movemask_epi8(bytes_equal_to(chunk, '*')));
    if (size - offset < 16) {
      const std::uint32_t inside = (std::uint32_t{1} << (size - offset)) - 1;
      ends &= inside;
      stars &= inside;
    }
    // Only a star before the end counts: below the lowest end bit.
    if (ends != 0) stars &= (ends & (0u - ends)) - 1;
    if (stars != 0 && star == no_star) star = offset + static_cast<std::size_t>(__builtin_ctz(stars));
    if (ends != 0) return {offset + static_cast<std::size_t>(__builtin_ctz(ends)), star};
  }
  return {size, star};
}
#endif

// The spaces at the start of the text: the blank that sits between fields, in runs of
// varying length that a byte loop mispredicts.
inline std::size_t count_spaces_portable(const char* text, std::size_t size) {
  std::size_t i = 0;
  while (i < size && text[i] == ' ') ++i;
  return i;
}

#if TEXTREC_HAS_SSE2
// The same, 16 bytes at a time. Reads up to 15 bytes past text + size (see scan_padding).
inline std::size_t count_spaces_sse2(const char* text, std::size_t size) {
  for (std::size_t offset = 0; offset < size; offset += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + offset));
    auto others = ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '))));
    // Bits from 16 up are set in `others`, and so are those past the text, so the
    // first set bit is where the run ends or, in a chunk of spaces, the chunk's end.
    if (size - offset < 16) others |= ~((std::uint32_t{1} << (size - offset)) - 1);
    const auto run = static_cast<std::size_t>(__builtin_ctz(others));
    if (run < 16) return offset + run;
  }
  return size;
}
#endif

// The reader's shortcut for the common value: the characters of a plain value are
// those that can only stand inside a value and that the reader never looks at twice,
// so anything but blanks, line ends, separators, stars, control characters and bytes
// from 0x80 up. A run of them that a space or a line feed ends is a whole value of one
// item, just as scan_value would find it; anything else goes the long way.
inline constexpr std::size_t plain_chunk = 16;

constexpr bool is_plain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > ' ' && byte < 0x80 && c != ',' && c != ';' && c != '/' && c != '*';
}

// The number of plain characters at the start of the text, looking at no more than its
// first min(size, plain_chunk) bytes: a result below that bound is where the run ends.
inline std::size_t plain_run_portable(const char* text, std::size_t size) {
  const std::size_t bound = size < plain_chunk ? size : plain_chunk;
  std::size_t i = 0;
  while (i < bound && is_plain(text[i])) ++i;
  return i;
}

#if TEXTREC_HAS_SSE2
// One bit per byte of the chunk that is not plain, with one compare per class of byte:
// the signed compare below '!' catches the blanks and controls and also the bytes from
// 0x80 up, which are negative.
inline std::uint32_t not_plain_bytes_sse2(__m128i chunk) {
  const auto bytes_equal_to = [chunk](char c) { return _mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)); };
  const __m128i not_plain =
      _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(chunk, _mm_set1_epi8('!')), bytes_equal_to(',')),
                   _mm_or_si128(_mm_or_si128(bytes_equal_to(';'), bytes_equal_to('/')), bytes_equal_to('*')));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(not_plain));
}

// The same as plain_run_portable. Reads plain_chunk bytes (see scan_padding).
inline std::size_t plain_run_sse2(const char* text, std::size_t size) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  // The bound's bit stops the count there whatever lies beyond (bit 16 is past the chunk).
  const std::size_t bound = size < plain_chunk ? size : plain_chunk;
  return static_cast<std::size_t>(__builtin_ctz(not_plain_bytes_sse2(chunk) | (std::uint32_t{1} << bound)));
}
#endif

// A value of the common shape at the start of the text, as the reader takes it in
// place: after a run of spaces of any length, fewer than plain_chunk plain characters
// that a space or a line feed inside the text ends. `start` is where the spaces end;
// `length` is 0 when what follows them is not such a value.
struct plain_value {
  std::size_t start;
  std::size_t length;
};

inline bool ends_plain_value(char c) { return c == ' ' || c == '\n'; }

// The `run` plain characters at `start`, if they are such a value.
inline plain_value plain_value_at(const char* text, std::size_t size, std::size_t start, std::size_t run) {
  const std::size_t left = size - start;
  const bool whole =
      run != 0 && run != (left < plain_chunk ? left : plain_chunk) && ends_plain_value(text[start + run]);
  return {start, whole ? run : 0};
}

inline plain_value find_plain_value_portable(const char* text, std::size_t size) {
  const std::size_t start = count_spaces_portable(text, size);
  return plain_value_at(text, size, start, plain_run_portable(text + start, size - start));
}

#if TEXTREC_HAS_SSE2
// The same. The usual value, after a single space or none, lies with its end inside
// the first 16 bytes: one load finds both the spaces and the run. A written field,
// its value after several spaces, often ends in the next 16 bytes: their load does
// not wait for the count of spaces, unlike a scan from where the value starts. Only
// near the end of the text do the two scans remain. Reads up to 15 bytes past
// text + size (see scan_padding); the text is never empty.
inline plain_value find_plain_value_sse2(const char* text, std::size_t size) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  // The complement has every bit from 16 up set, so the count stops at the chunk's end.
  const auto not_spaces = ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '))));
  const auto start = static_cast<std::size_t>(__builtin_ctz(not_spaces));
  if (start < plain_chunk && size > plain_chunk) {
    // Spaces are not plain, so the bits below start are set: shifted out, the lowest
    // one left is where the run ends, or the bit past the chunk.
    const std::uint32_t past_chunk = std::uint32_t{1} << plain_chunk;
    const auto run = static_cast<std::size_t>(__builtin_ctz((not_plain_bytes_sse2(chunk) | past_chunk) >> start));
    if (start + run < plain_chunk) return {start, run != 0 && ends_plain_value(text[start + run]) ? run : 0};
    if (size > 2 * plain_chunk) {
      // The run is plain from start to the chunk's end and goes on over the plain
      // bytes that open the next chunk, so it ends at end_at, inside the text.
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + plain_chunk));
      const std::size_t end_at =
          plain_chunk + static_cast<std::size_t>(__builtin_ctz(not_plain_bytes_sse2(next) | past_chunk));
      const std::size_t length = end_at - start;
      return {start, length < plain_chunk && ends_plain_value(text[end_at]) ? length : 0};
    }
    return plain_value_at(text, size, start, plain_run_sse2(text + start, size - start));
  }
  // Near the end of the text, or after a chunk of spaces: the two scans, which keep
  // to the text.
  const std::size_t spaces = count_spaces_sse2(text, size);
  return plain_value_at(text, size, spaces, spaces == size ? 0 : plain_run_sse2(text + spaces, size - spaces));
}
#endif

// The bulk read's scan of a value: the offset of the first byte at or below the blank
// (a blank, a line feed or another control character) in text that holds one.
inline std::size_t blank_or_control_offset_portable(const char* text) {
  std::size_t i = 0;
  while (static_cast<unsigned char>(text[i]) > ' ') ++i;
  return i;
}

#if TEXTREC_HAS_SSE2
// The same, 16 bytes at a time: reads up to 15 bytes past the byte found (see
// scan_padding). An unsigned maximum with the blank equals the blank exactly for the
// bytes at or below it.
inline std::size_t blank_or_control_offset_sse2(const char* text) {
  const __m128i blank = _mm_set1_epi8(' ');
  for (std::size_t offset = 0;; offset += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + offset));
    const auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(chunk, blank), blank)));
    if (low != 0) return offset + static_cast<std::size_t>(__builtin_ctz(low));
  }
}
#endif

// The scans the reader uses: 16 bytes at a time where SSE2 is there (always on
// x86-64) and the build does not ask for the portable ones, else a byte at a time; the
// tests run both on the same inputs.
#if TEXTREC_USE_SSE2
inline value_extent scan_value(const char* text, std::size_t size) { return scan_value_sse2(text, size); }
inline std::size_t count_spaces(const char* text, std::size_t size) { return count_spaces_sse2(text, size); }
inline plain_value find_plain_value(const char* text, std::size_t size) { return find_plain_value_sse2(text, size); }
inline std::size_t blank_or_control_offset(const char* text) { return blank_or_control_offset_sse2(text); }
#else
inline value_extent scan_value(const char* text, std::size_t size) { return scan_value_portable(text, size); }
inline std::size_t count_spaces(const char* text, std::size_t size) { return count_spaces_portable(text, size); }
inline plain_value find_plain_value(const char* text, std::size_t size) {
  return find_plain_value_portable(text, size);
}
inline std::size_t blank_or_control_offset(const char* text) { return blank_or_control_offset_portable(text); }
#endif

}  // namespace textrec::detail
