// SPDX-License-Identifier: MIT
// The entries of the real conversions: the short or wide form first, else the general parser.
#include "textrec/number_parse.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "number/eight_digits.h"
#include "number/general_parse.h"
#include "number/padded_parse.h"
#include "number/value_chunk.h"
#include "number/value_form.h"

namespace textrec {
namespace {

using detail::little_endian_word;
using detail::u128;
using detail::value_chunk;
using detail::wide_chunk;

// The chunks of a value that may be read only within its own characters: copied
// without touching a byte outside it.
struct bounded_chunks {
  // From 8 characters on, the second word is the last eight moved down by 16 - size
  // places, in two shifts of at most 32 bits (no branch on the size).
  static value_chunk short_chunk(const char* p, std::size_t size) {
    const char* const end = p + size;
    const int beyond = 4 * (16 - static_cast<int>(size));
    return size >= 8 ? value_chunk{little_endian_word(p), little_endian_word(end - 8) >> beyond >> beyond}
                     : value_chunk{detail::load_eight(p, end, p), 0};
  }

  // Bytes 16 and up are the last 16 of the value moved down by 32 - size places (no
  // branch on the size, which varies from value to value).
  static wide_chunk wide(const char* p, std::size_t size) {
    const char* const end = p + size;
    const u128 last = (u128{little_endian_word(end - 8)} << 64 | little_endian_word(end - 16)) >> (8 * (32 - size));
    return {{little_endian_word(p), little_endian_word(p + 8), static_cast<std::uint64_t>(last),
             static_cast<std::uint64_t>(last >> 64)}};
  }
};

// The chunks of a value in the reader's padded text: whole words from its start, the
// bytes of the padding or of the next value cleared.
struct padded_chunks {
  static value_chunk short_chunk(const char* p, std::size_t size) {
    const value_chunk kept = detail::first_bytes(static_cast<int>(size));
    return {little_endian_word(p) & kept.low, little_endian_word(p + 8) & kept.high};
  }

  // 32 bytes from the start lie within the value and the 16 after it.
  static wide_chunk wide(const char* p, std::size_t size) {
    const char* const kept = detail::byte_windows + 64 - size;
    wide_chunk chunk{};
    for (int k = 0; k < 4; ++k) chunk.words[k] = little_endian_word(p + 8 * k) & little_endian_word(kept + 8 * k);
    return chunk;
  }
};

// A value of 1 to 16 characters (size - 1 wraps for an empty one) goes to the short
// form first, one of 17 to 32 to the wide form; what those do not decide, and every
// other size, to the general parser.
template <class chunks, class real>
[[gnu::always_inline]] inline parse_result parse_any_size(const char* text, std::size_t size, real& value) {
  if (size - 1 < detail::short_value_limit) {
    if (detail::parse_short_form(chunks::short_chunk(text, size), static_cast<int>(size), value)) {
      return parse_result::ok;
    }
  } else if (size - 1 < detail::wide_value_limit) {
    const auto last_three = static_cast<std::uint32_t>(little_endian_word(text + size - 8) >> 40);
    if (detail::parse_wide_form(chunks::wide(text, size), static_cast<int>(size), last_three, value)) {
      return parse_result::ok;
    }
  }
  return detail::parse_general(std::string_view(text, size), value);
}

}  // namespace

parse_result parse_real(std::string_view text, float& value) noexcept {
  return parse_any_size<bounded_chunks>(text.data(), text.size(), value);
}

parse_result parse_real(std::string_view text, double& value) noexcept {
  return parse_any_size<bounded_chunks>(text.data(), text.size(), value);
}

namespace detail {

parse_result parse_real_padded(const char* text, std::size_t size, float& value) noexcept {
  return parse_any_size<padded_chunks>(text, size, value);
}

parse_result parse_real_padded(const char* text, std::size_t size, double& value) noexcept {
  return parse_any_size<padded_chunks>(text, size, value);
}

// Every value of the short form is a Real the general parser reads too; any other goes
// through a whole conversion, as the rare forms do.
bool has_real_form_padded(const char* text, std::size_t size) noexcept {
  if (size - 1 < short_value_limit &&
      form_of(classify_value(padded_chunks::short_chunk(text, size)), static_cast<int>(size)).valid) {
    return true;
  }
  float unused = 0.0f;
  return parse_real_padded(text, size, unused) == parse_result::ok;
}

}  // namespace detail

parse_result parse_real_in_buffer(const char* text, std::size_t size, float& value) noexcept {
  return detail::parse_real_padded(text, size, value);
}

parse_result parse_real_in_buffer(const char* text, std::size_t size, double& value) noexcept {
  return detail::parse_real_padded(text, size, value);
}

bool has_real_form_in_buffer(const char* text, std::size_t size) noexcept {
  return detail::has_real_form_padded(text, size);
}

}  // namespace textrec
