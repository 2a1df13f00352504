// SPDX-License-Identifier: MIT
// The common plain line, converted in place in the input buffer: one record of values
// between blanks, as the bulk read of columns and the table reader take it before they
// leave any other line to their general readers.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "number/padded_parse.h"
#include "text/value_scanner.h"

namespace textrec::detail {

// The classes of characters a plain line is made of, one table look-up a character: the
// characters of a plain value (those that can only stand inside a value, as
// is_plain has them), blanks, the line feed, and everything else.
enum char_class : unsigned char { other_char, plain_char, blank_char, line_feed_char };

inline constexpr std::array<char_class, 256> char_classes = [] {
  std::array<char_class, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    classes[static_cast<std::size_t>(c)] = is_plain(ch)                            ? plain_char
                                           : ch == ' ' || ch == '\t' || ch == '\r' ? blank_char
                                           : ch == '\n'                            ? line_feed_char
                                                                                   : other_char;
  }
  return classes;
}();

inline char_class class_of(char c) { return char_classes[static_cast<unsigned char>(c)]; }
inline bool is_blank(char c) { return class_of(c) == blank_char; }

// A plain line's values: `values` of them, value i converted into slots[i] when kept[i]
// is not 0 and only checked for a Real's form otherwise. The rest is the bulk read's:
// the columns to store the kept values in.
template <typename Real>
struct plain_form {
  std::size_t values;
  const char* kept;
  Real* slots;
  std::size_t columns;
  Real* const* targets;
  const std::size_t* column_values;
};

// Converts the value's text (which ends inside the padded input buffer) for its slot,
// or checks its form when no column keeps it.
template <typename Real>
bool take_plain_value(const char* text, std::size_t size, bool kept, Real& value) {
  if (kept) return parse_real_padded(text, size, value) == parse_result::ok;
  return has_real_form_padded(text, size);
}

// Whether a value that has a Real's form may be a NaN, whose parentheses may hold any
// character: it starts with the letter N, after a sign if any. The text is followed by
// readable bytes (the buffer's padding), so the one after a lone sign may be looked at.
inline bool may_be_nan(const char* text) {
  const char lead = *text == '+' || *text == '-' ? text[1] : text[0];
  return (lead | 0x20) == 'n';
}

inline bool all_plain(const char* text, const char* end) {
  for (; text != end; ++text) {
    if (class_of(*text) != plain_char) return false;
  }
  return true;
}

// What take_plain_line found at the start of a line.
enum class plain_line { record, empty, other };

// What may follow a plain line's last value: anything, which the free-format reader
// passes over (the rest of a record's last line), or blanks alone (a table's line,
// whose values are all its line holds).
enum class line_rest { passed_over, blanks };

// The record on the line at `p`, if it is of the common shape: after optional blanks,
// the shape's values, each a run of plain characters (those that can only stand inside a
// value) that a blank or the line feed ends, separated by blanks alone, all on this
// line; whatever follows the last value is passed over, as the free-format reader
// passes over the rest of a record's last line, or with line_rest::blanks nothing but
// blanks may. A line of blanks alone is empty, as it is to the free-format reader and
// to a table. The line must end with a line feed inside the buffered
// text, which stops every scan here; `next` is then the start of the next line. For
// any other line nothing is converted for good and the free-format reader takes it.
template <typename Real>
plain_line take_plain_line(const char* p, const char* line_feed_bound, const plain_form<Real>& form, line_rest rest,
                           bool& more_values, const char*& next) {
  while (is_blank(*p)) ++p;
  if (*p == '\n') {
    next = p + 1;
    return plain_line::empty;
  }
  const std::size_t count = form.values;
  const char* const kept = form.kept;
  Real* const values = form.slots;
  for (std::size_t i = 0;; ++i) {
    // A value runs to the first blank or control character: of the other characters
    // that end a value or need the free-format reader (a separator, a slash, a star, a
    // byte past ASCII), a Real's form holds none but within the parentheses of a NaN, so
    // only a value that converts and starts as a NaN is looked at again.
    const char* const start = p;
    p += blank_or_control_offset(p);
    if (p == start || class_of(*p) == other_char) return plain_line::other;
    const auto size = static_cast<std::size_t>(p - start);
    if (!take_plain_value(start, size, kept[i] != 0, values[i]) || (may_be_nan(start) && !all_plain(start, p))) {
      return plain_line::other;
    }
    if (i + 1 == count) break;
    while (is_blank(*p)) ++p;
    if (*p == '\n') return plain_line::other;  // the record goes on past the line
  }
  while (is_blank(*p)) ++p;
  if (rest == line_rest::blanks && *p != '\n') return plain_line::other;
  // What the free-format reader counts as values passed over: anything after blanks and
  // one separator but the line's end or a slash.
  if (*p == ',' || *p == ';') {
    ++p;
    while (is_blank(*p)) ++p;
  }
  more_values = *p != '\n' && *p != '/';
  if (*p != '\n') p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(line_feed_bound + 1 - p)));
  next = p + 1;
  return plain_line::record;
}

}  // namespace textrec::detail
