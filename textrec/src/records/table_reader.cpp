// SPDX-License-Identifier: MIT
#include "textrec/table_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "io/message_text.h"
#include "io/posix_io.h"
#include "text/value_scanner.h"
#include "textrec/number_parse.h"

namespace textrec {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One value of a line: its text, or none for a null value.
struct field {
  std::string_view text;
  bool null = false;
};

// How a line's values were separated.
struct line_form {
  bool slashed = false;                                // a slash ended its values
  bool blank_separated = false;                        // two values stand apart by blanks alone
  std::size_t decimal_comma = std::string_view::npos;  // the first comma between two digits
};

// The values of one line, repeats written out, into `fields` (the caller's, reused from
// line to line), in one pass over its characters.
line_form split_line(std::string_view line, std::vector<field>& fields) {
  fields.clear();
  line_form form;
  bool after_separator = true;     // a separator opening the line gives a null value
  bool ends_in_separator = false;  // and one closing it too ("1,2," holds three values)
  std::size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == ' ') {
      at += detail::count_spaces(line.data() + at, line.size() - at);
    } else if (is_blank(c)) {
      ++at;
    } else if (c == ',' || c == ';') {
      if (after_separator) fields.push_back({{}, true});
      if (c == ',' && form.decimal_comma == std::string_view::npos && at > 0 && is_digit(line[at - 1]) &&
          at + 1 < line.size() && is_digit(line[at + 1])) {
        form.decimal_comma = at;
      }
      after_separator = true;
      ends_in_separator = true;
      ++at;
    } else if (c == '/') {
      form.slashed = true;
      return form;
    } else {
      if (!after_separator) form.blank_separated = true;
      const detail::value_extent extent = detail::scan_value(line.data() + at, line.size() - at);
      const std::string_view text = line.substr(at, extent.length);
      // r*v: r copies of v, r*: r null values; a count that is no whole number is text.
      std::int32_t count = 0;
      if (extent.star != detail::no_star && extent.star > 0 &&
          parse_count(text.substr(0, extent.star), count) == parse_result::ok && count > 0 && is_digit(text[0])) {
        const std::string_view repeated = text.substr(extent.star + 1);
        fields.insert(fields.end(), static_cast<std::size_t>(count), {repeated, repeated.empty()});
      } else {
        fields.push_back({text, false});
      }
      after_separator = false;
      ends_in_separator = false;
      at += extent.length;
    }
  }
  if (ends_in_separator) fields.push_back({{}, true});
  return form;
}

// The value around position `at` of the line, up to the blanks on either side.
std::string_view text_around(std::string_view line, std::size_t at) {
  std::size_t first = at;
  while (first > 0 && !is_blank(line[first - 1])) --first;
  std::size_t end = at;
  while (end < line.size() && !is_blank(line[end])) ++end;
  return line.substr(first, end - first);
}

// "1 value", "3 values".
std::string values(std::size_t count) { return std::to_string(count) + (count == 1 ? " value" : " values"); }

std::string located(std::string_view name, std::int64_t line) {
  return detail::file_label(name) + ":" + std::to_string(line) + ": ";
}

table_read stopped(table_stop stop, std::string_view name, std::int64_t line, const std::string& why) {
  return {stop, line, located(name, line) + why, 0};
}

// The bytes read_table_in_buffer needs after the text: the scanners and
// parse_real_in_buffer read up to 16 past a value.
constexpr std::size_t padding = detail::scan_padding;

// read_table on `text`, which `padding` readable bytes follow in memory.
template <class real>
table_read read_table_in_buffer(std::string_view text, std::string_view name, const table_options& options,
                                basic_table<real>& out) {
  std::vector<field> fields;
  fields.reserve(64);
  std::vector<real> row;  // a row is stored only once every value of it is read
  // Every line holds as many values as the first line of values (a slash may end one
  // early): a line of more or fewer is refused, which catches decimal commas, whichever
  // columns are chosen.
  std::size_t width = 0;
  std::int64_t width_line = 0;
  std::int64_t line_number = 0;
  std::size_t rows = 0;
  std::size_t at = 0;
  while (at < text.size() && (options.row_limit == 0 || rows < options.row_limit)) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    if (static_cast<std::size_t>(line_number) <= options.skip_lines) continue;
    std::size_t first = 0;
    while (first < line.size() && is_blank(line[first])) ++first;
    if (first == line.size() || options.comments.find(line[first]) != std::string::npos) continue;

    const line_form form = split_line(line, fields);
    // On a line of blank-separated values a comma between digits is a decimal comma,
    // which would split a value in two.
    if (form.decimal_comma != std::string_view::npos && form.blank_separated) {
      return stopped(table_stop::bad_value, name, line_number,
                     "a decimal comma in " + detail::quoted_value(text_around(line, form.decimal_comma)) +
                         ": the line separates its values by blanks, and the comma would split this one in two");
    }
    const bool slashed = form.slashed;
    if (width_line == 0) {
      if (fields.empty()) continue;  // a slash alone: nothing to fix the width by
      width = fields.size();
      width_line = line_number;
      // Room for as many rows as lines of this one's length would make (or the limit).
      const std::size_t kept = options.columns.empty() ? width : options.columns.size();
      std::size_t rows_expected = (text.size() - std::min(at, text.size())) / (line.size() + 1) + 1;
      if (options.row_limit > 0) rows_expected = std::min(rows_expected, options.row_limit);
      out.values.reserve(out.values.size() + kept * rows_expected);
    }
    if (fields.size() > width || (fields.size() < width && !slashed)) {
      return stopped(table_stop::ragged, name, line_number,
                     values(fields.size()) + " where the table has " + std::to_string(width) + " (as line " +
                         std::to_string(width_line) + ")");
    }
    const auto value_of = [&](const field& f, std::size_t column, real& value) -> table_read {
      if (f.null) return {};
      if (parse_real_in_buffer(f.text.data(), f.text.size(), value) == parse_result::ok) return {};
      return stopped(table_stop::bad_value, name, line_number,
                     "bad real number " + detail::quoted_value(f.text) + " in column " + std::to_string(column));
    };
    row.clear();
    if (options.columns.empty()) {
      for (std::size_t c = 0; c < width; ++c) {
        real value = 0;
        if (c < fields.size()) {
          if (table_read failure = value_of(fields[c], c + 1, value); failure.failed()) return failure;
        }
        row.push_back(value);
      }
    } else {
      for (const std::size_t column : options.columns) {
        real value = 0;
        if (column >= 1 && column <= fields.size()) {
          if (table_read failure = value_of(fields[column - 1], column, value); failure.failed()) return failure;
        } else if (!slashed) {
          return stopped(table_stop::missing_column, name, line_number,
                         "column " + std::to_string(column) + " is missing: the line holds " + values(fields.size()));
        }
        row.push_back(value);
      }
    }
    out.values.insert(out.values.end(), row.begin(), row.end());
    out.lines.push_back(line_number);
    ++rows;
  }
  out.columns = options.columns.empty() ? width : options.columns.size();
  return {};
}

// The whole text of the named file, with `padding` bytes after it, and its length; or
// why it could not be had.
table_read read_whole_file(std::string_view name, std::string& text, std::size_t& size) {
  // Trailing blanks are no part of a name, as for every file the library opens.
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const std::string path(name);
  const auto cannot = [&](const char* what, int error) -> table_read {
    return {table_stop::cannot_read, 0, detail::file_label(name) + ": " + what + std::strerror(error), error};
  };
  // The system would see only the name up to a NUL.
  const detail::open_result opened = path.find('\0') == std::string::npos
                                         ? detail::open_file_descriptor(path.c_str(), O_RDONLY)
                                         : detail::open_result{-1, EINVAL};
  if (opened.fd < 0) return cannot("cannot open for reading: ", opened.error);
  // Room for the whole of a regular file at once (and one byte more, to meet its end),
  // growing by doubling for a file that grows or has no size (a pipe, a FIFO).
  struct stat status {};
  const std::size_t expected = ::fstat(opened.fd, &status) == 0 && S_ISREG(status.st_mode)
                                   ? static_cast<std::size_t>(status.st_size) + 1
                                   : std::size_t{1} << 16;
  text.assign(expected + padding, '\0');
  size = 0;
  for (;;) {
    if (text.size() - size <= padding) text.resize(2 * text.size());
    const detail::read_result got = detail::read_some(opened.fd, text.data() + size, text.size() - padding - size);
    if (got.error != 0) {
      (void)detail::close_once(opened.fd);
      return cannot("cannot read: ", got.error);
    }
    if (got.count == 0) break;
    size += got.count;
  }
  (void)detail::close_once(opened.fd);
  std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(size), padding, '\0');
  return {};
}

template <class real>
table_read read_padded_copy(std::string_view text, std::string_view name, const table_options& options,
                            basic_table<real>& out) {
  std::string padded;
  padded.reserve(text.size() + padding);
  padded.append(text).append(padding, '\0');
  return read_table_in_buffer(std::string_view(padded.data(), text.size()), name, options, out);
}

template <class real>
table_read read_file_of(std::string_view name, const table_options& options, basic_table<real>& out) {
  std::string text;
  std::size_t size = 0;
  if (table_read failure = read_whole_file(name, text, size); failure.failed()) return failure;
  return read_table_in_buffer(std::string_view(text.data(), size), name, options, out);
}

}  // namespace

table_read read_table(std::string_view text, std::string_view name, const table_options& options, table& out) {
  return read_padded_copy(text, name, options, out);
}

table_read read_table(std::string_view text, std::string_view name, const table_options& options, double_table& out) {
  return read_padded_copy(text, name, options, out);
}

table_read read_table_file(std::string_view name, const table_options& options, table& out) {
  return read_file_of(name, options, out);
}

table_read read_table_file(std::string_view name, const table_options& options, double_table& out) {
  return read_file_of(name, options, out);
}

}  // namespace textrec
