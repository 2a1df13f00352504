// SPDX-License-Identifier: MIT
// The short and the wide forms of a Real's value, read from all of their bytes at once.
#pragma once

#include <bit>
#include <cstdint>

#include "number/eight_digits.h"
#include "number/eisel_lemire.h"
#include "number/value_chunk.h"

namespace textrec::detail {

// Nearly every number met in practice is a value of the form
//   [sign] digits [point digits] [(marker [sign] | sign) digits]
// with at least one digit in the mantissa, at most one point, a marker E, D or Q in
// either case, and one to three exponent digits. A value of at most 16 characters (the
// short form) is read from one 16-byte chunk, one of 17 to 32 (the wide form) from two:
// the classes of all its bytes at once decide the form and where the parts sit, with a
// few bit operations and no loop over the characters. At most 16 mantissa digits give w < 10^16, so nothing is
// truncated; a wide value keeps its first 19 significant digits and notes the rest.

// Where the parts of a value of the short or wide form sit, from the classes of its bytes.
struct value_form {
  bool valid;
  int exponent_at;  // the introducer's byte, or the size when there is none
  int point_at;     // the point's byte, or exponent_at when there is none
  bool has_point;
  int exponent_digits;     // 1..3 when there is an exponent
  bool exponent_negative;  // the sign after the marker, or the introducer itself, is a minus
  bool has_exponent;
};

// A sign in byte 0 belongs to the mantissa. The exponent starts at the first marker or
// later sign (the introducer; at `size` when there is none), and a sign may follow a
// marker directly: the marker's bit moved up one, if a sign sits there. Bytes from
// `size` on must be in no class.
[[gnu::always_inline]] inline value_form form_of(const value_classes& c, int size) {
  const std::uint32_t introducers = c.markers | (c.signs & ~1u);
  const std::uint32_t introducer = introducers & (0u - introducers);  // the lowest one, or 0
  const int exponent_at = std::countr_zero(std::uint64_t{introducers} | (std::uint64_t{1} << size));
  const std::uint32_t exponent_sign = ((c.markers & introducer) << 1) & c.signs;
  const auto below_exponent = static_cast<std::uint32_t>((std::uint64_t{1} << exponent_at) - 1);
  const int exponent_digits = introducer == 0 ? 0 : size - exponent_at - 1 - (exponent_sign != 0 ? 1 : 0);
  // Every byte of the value in one of the classes. Below the introducer there is no
  // marker and no sign but the leading one, so the mantissa is digits and points: at most
  // one point, and at least one digit. Past the introducer and its sign, with no other
  // marker or sign (the second test) and no point (the fourth), there are only digits:
  // one to three of them.
  const bool valid =
      (c.digits | c.points | c.markers | c.signs) == static_cast<std::uint32_t>((std::uint64_t{1} << size) - 1) &&
      introducers == (introducer | exponent_sign) && (c.points & (c.points - 1)) == 0 &&
      (c.points & ~below_exponent) == 0 && (c.digits & below_exponent) != 0 &&
      (introducer == 0 || static_cast<unsigned>(exponent_digits - 1) < 3);
  const bool has_point = c.points != 0;
  const std::uint32_t sign_of_exponent = exponent_sign | (introducer & c.signs);
  return {valid,          exponent_at,     has_point ? std::countr_zero(c.points) : exponent_at,
          has_point,      exponent_digits, (c.minus & sign_of_exponent) != 0,
          introducer != 0};
}

// The exponent of a value with one, from its last three bytes (a value with an exponent
// has at least three), the first in the lowest byte: the last exponent_digits are kept,
// the others cleared to leading zeros.
[[gnu::always_inline]] inline int exponent_of(const value_form& form, std::uint32_t last_three) {
  const std::uint32_t tail = ((last_three ^ 0x303030u) & (0xffffffu << (8 * (3 - form.exponent_digits)))) & 0xffffffu;
  const auto magnitude = static_cast<int>(three_digit_value(tail));
  return form.exponent_negative ? -magnitude : magnitude;
}

// Reads a value of `size` characters (1..16) whose bytes `chunk` holds, with zero bytes
// after them. Returns false, writing nothing, when it is not of the short form or not
// decided by the fast conversion: the general parser decides those.
template <class real>
[[gnu::always_inline]] inline bool parse_short_form(value_chunk chunk, int size, real& value) {
  const value_classes c = classify_value(chunk);  // zero bytes are in no class
  const value_form form = form_of(c, size);
  if (!form.valid) return false;

  // The digits, left-aligned: the leading sign's byte a leading zero digit that changes
  // nothing, the point removed, or without one the byte after the mantissa (which the
  // digits do not need), then the first end_of_digits bytes (1..16, as the mantissa
  // holds a digit): 16 - end_of_digits zero digits follow the mantissa's in w.
  const std::uint64_t w =
      mantissa_value(chunk, (c.signs & 1u) != 0, form.point_at, form.exponent_at - (form.has_point ? 1 : 0));
  int exponent = 0;
  if (form.has_exponent) {
    const u128 bytes = (u128{chunk.high} << 64) | chunk.low;
    exponent = exponent_of(form, static_cast<std::uint32_t>(bytes >> (8 * (size - 3))));
  }

  // value = w * 10^q: the mantissa's units digit, just before the point (or its end),
  // has the place 10^(16 - point_at) in w.
  const auto bits = nearest_real_bits<real>(w, exponent + form.point_at - 16, false);
  if (bits == undecided<real>) return false;
  value = std::bit_cast<real>(with_sign<real>(bits, (c.minus & 1u) != 0));
  return true;
}

// The same for a value of 17 to 32 characters whose bytes `chunk` holds, with zero
// bytes after them, and whose last three bytes are last_three (the first in the lowest
// byte): both halves classified, their masks joined into 32 bits.
template <class real>
[[gnu::always_inline]] inline bool parse_wide_form(const wide_chunk& chunk, int size, std::uint32_t last_three,
                                                   real& value) {
  const value_classes low = classify_value({chunk.words[0], chunk.words[1]});
  const value_classes high = classify_value({chunk.words[2], chunk.words[3]});
  const value_classes c{low.digits | high.digits << 16, low.points | high.points << 16,
                        low.markers | high.markers << 16, low.signs | high.signs << 16, low.minus | high.minus << 16};
  const value_form form = form_of(c, size);
  if (!form.valid) return false;

  const int end_of_digits = form.exponent_at - (form.has_point ? 1 : 0);
  const bool leading_sign = (c.signs & 1u) != 0;
  const int exponent = form.has_exponent ? exponent_of(form, last_three) : 0;

  // value = w * 10^q: the units digit, the last before the point (or the end), has
  // the place point_at - 1 in the mantissa without its point, and w's last place is
  // first + 18 (18 when w holds the places as they stand). Nearly every written double
  // has at most 19 places, whose conversion, with nothing truncated, is a path of its own.
  auto bits = undecided<real>;
  if (end_of_digits <= fast_digit_places) {
    const std::uint64_t w = wide_mantissa_value(chunk, leading_sign, form.point_at, end_of_digits);
    bits = nearest_real_bits<real>(w, exponent + form.point_at - fast_digit_places, false);
  } else {
    const wide_digits digits = wide_mantissa(chunk, leading_sign, form.point_at, end_of_digits);
    bits = nearest_real_bits<real>(digits.w, exponent + form.point_at - digits.first - fast_digit_places,
                                   digits.truncated);
  }
  if (bits == undecided<real>) return false;
  value = std::bit_cast<real>(with_sign<real>(bits, (c.minus & 1u) != 0));
  return true;
}

}  // namespace textrec::detail
