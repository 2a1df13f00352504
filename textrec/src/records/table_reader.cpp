// SPDX-License-Identifier: MIT
// Tables read line by line from an open file's input buffer, with the record reader's
// rules for values, repeats and numbers.
#include "textrec/table_reader.h"

#include "textrec/record_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "io/fatal_path.h"
#include "io/first_use.h"
#include "io/interruption.h"
#include "io/message_text.h"
#include "io/open_file.h"
#include "io/process_end.h"
#include "io/read_failures.h"
#include "io/text_file_access.h"
#include "number/padded_parse.h"
#include "records/plain_line.h"
#include "records/record_scan.h"
#include "text/value_scanner.h"

namespace textrec {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One value of a line: its text in the input buffer, or none for a null value.
struct field {
  std::string_view text;
  bool null = false;
};

// How a line's values were separated, and the first value whose repeat count is wrong.
struct line_form {
  bool slashed = false;                                // a slash ended its values
  bool blank_separated = false;                        // two values stand apart by blanks alone
  std::size_t decimal_comma = std::string_view::npos;  // the first comma between two digits
  detail::outcome bad_repeat = detail::outcome::ok;
  std::string_view bad_repeat_text;
};

// The values of one line, repeats written out by the record reader's rule, into
// `fields` (reused from line to line), in one pass over its characters. A separator
// opening or closing the line, or following another, gives a null value.
line_form split_line(std::string_view line, std::vector<field>& fields) {
  fields.clear();
  line_form form;
  bool after_separator = true;
  bool ends_in_separator = false;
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
      const detail::repeat r = detail::split_repeat(text, extent.star);
      if (r.what != detail::outcome::ok) {
        if (form.bad_repeat == detail::outcome::ok) {
          form.bad_repeat = r.what;
          form.bad_repeat_text = text;
        }
        fields.push_back({text, false});
      } else if (r.copies == 1 && r.value.size() == text.size()) {
        fields.push_back({text, false});
      } else {
        fields.insert(fields.end(), static_cast<std::size_t>(r.copies), {r.value, r.value.empty()});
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

// The line at the read position, whole in the buffer (without its line feed), and
// whether a line feed ends it; none at the end of the file or for a line too long.
struct buffered_line {
  std::string_view text;
  bool line_feed = false;
  bool too_long = false;
};

std::optional<buffered_line> take_line(detail::input_buffer& in, int fd) {
  std::size_t scanned = 0;
  for (;;) {
    const char* const text = in.text();
    const auto size = static_cast<std::size_t>(in.text_end() - text);
    // (An empty buffer may have no memory yet: nothing to look in.)
    const void* const line_feed = size > scanned ? std::memchr(text + scanned, '\n', size - scanned) : nullptr;
    if (line_feed != nullptr) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(line_feed) - text);
      return buffered_line{{text, length}, true, length > detail::input_buffer::longest_value};
    }
    scanned = size;
    if (size > detail::input_buffer::longest_value) return buffered_line{{text, size}, false, true};
    const bool more = size < input_block_size ? in.read_more(fd) : in.read_ahead(fd, 2 * size, 4 * size);
    if (!more) {
      if (size == 0) return std::nullopt;
      return buffered_line{{in.text(), size}, false};
    }
  }
}

// What the plain lines of a table need, once its first line of values has fixed the
// width: which values the chosen columns keep and in what order, and which characters
// open a comment.
template <class real>
struct plain_rows {
  std::vector<char> kept;           // whether a chosen column is value i of the line
  std::vector<std::size_t> chosen;  // the values of a row, from 0, in its order
  std::vector<real> slots;
  std::array<bool, 256> comment{};
};

// The plan for the table's plain lines, if the chosen columns all lie on a line of its
// width (otherwise every line is for the line-by-line reading below, which says what is
// missing).
template <class real>
std::optional<plain_rows<real>> plan_plain_rows(const table_options& options, std::size_t width) {
  plain_rows<real> plan{std::vector<char>(width, 0), {}, std::vector<real>(width), {}};
  if (options.columns.empty()) {
    for (std::size_t v = 0; v < width; ++v) plan.chosen.push_back(v);
  } else {
    for (const std::size_t column : options.columns) {
      if (column < 1 || column > width) return std::nullopt;
      plan.chosen.push_back(column - 1);
    }
  }
  for (const std::size_t v : plan.chosen) plan.kept[v] = 1;
  for (const char c : options.comments) plan.comment[static_cast<unsigned char>(c)] = true;
  return plan;
}

// The plain lines from the read position on, converted in place as rows of `out`: each
// a line of the table's width of values between blanks, with nothing after them, that
// is not a comment. It stops at the first other line, after the last whole line
// buffered, or at the row limit: the rows, their values and lines are those the
// line-by-line reading gives, which takes every other line.
template <class real>
void take_plain_rows(detail::input_buffer& in, plain_rows<real>& plan, const table_options& options,
                     basic_table<real>& out, std::size_t& rows) {
  const char* p = in.text();
  const auto size = static_cast<std::size_t>(in.text_end() - p);
  const char* const last_line_feed = size == 0 ? nullptr : static_cast<const char*>(::memrchr(p, '\n', size));
  if (last_line_feed == nullptr) return;
  const detail::plain_form<real> form{out.line_values, plan.kept.data(), plan.slots.data(), 0, nullptr, nullptr};
  const std::int64_t first_line = in.line();
  std::int64_t line_feeds = 0;
  while (p <= last_line_feed && (options.row_limit == 0 || rows < options.row_limit)) {
    if (!options.comments.empty()) {
      const char* first = p;
      while (is_blank(*first)) ++first;
      if (plan.comment[static_cast<unsigned char>(*first)]) break;
    }
    bool more_values = false;
    const char* next = nullptr;
    const detail::plain_line found =
        detail::take_plain_line(p, last_line_feed, form, detail::line_rest::blanks, more_values, next);
    if (found == detail::plain_line::other) break;
    if (found == detail::plain_line::record) {
      for (const std::size_t v : plan.chosen) out.values.push_back(plan.slots[v]);
      out.lines.push_back(first_line + line_feeds);
      ++rows;
    }
    ++line_feeds;
    p = next;
  }
  in.consume_lines(p, line_feeds);
}

template <class real>
table_read read_open_table(text_file& file, const table_options& options, basic_table<real>& out) {
  detail::open_file* const source = detail::file_of(file);
  if (source == nullptr || !source->is_open() || source->access == file_access::write) {
    return {table_stop::cannot_read, 0,
            detail::message_line(source, file.is_open() ? "file opened for writing only" : "file is not open"), EBADF};
  }
  if (source->holds_writer_end) detail::drop_writer_end(*source, std::source_location::current());
  detail::input_buffer& in = source->input;
  const std::string label = detail::file_label(source->name);
  const auto stopped = [&](table_stop stop, std::int64_t line, const std::string& why) {
    return table_read{stop, line, label + ":" + std::to_string(line) + ": " + why, 0};
  };
  std::vector<field> fields;
  std::vector<real> row;  // a row is stored only once every value of it is read
  std::size_t rows = 0;
  out.columns = options.columns.empty() ? out.line_values : options.columns.size();
  // Once the first line of values has fixed the width, the plain lines are converted in
  // place, and only the others are split into fields here.
  std::optional<plain_rows<real>> plain;
  bool plain_planned = false;
  try {
    while (source->state != end_state::past_end && (options.row_limit == 0 || rows < options.row_limit)) {
      detail::end_run_if_interrupted();  // between lines, as between records
      if (out.line_values_line != 0 && in.line() > static_cast<std::int64_t>(options.skip_lines)) {
        if (!plain_planned) {
          plain = plan_plain_rows<real>(options, out.line_values);
          plain_planned = true;
        }
        if (plain) {
          take_plain_rows(in, *plain, options, out, rows);
          if (options.row_limit != 0 && rows == options.row_limit) break;
        }
      }
      const std::optional<buffered_line> taken = take_line(in, source->fd);
      if (!taken) {
        source->state = end_state::past_end;
        break;
      }
      const std::int64_t line_number = in.line();
      if (taken->too_long) {
        return stopped(table_stop::line_too_long, line_number, "line longer than 1048576 characters");
      }
      const std::string_view line = taken->text;
      // Every way out of this line passes over it, a failure too: the message is made
      // first, since it may quote the line's text in the buffer.
      const auto pass_line = [&] {
        if (taken->line_feed) {
          in.consume_lines(line.data() + line.size() + 1, 1);
        } else {
          in.consume_to(line.data() + line.size());
        }
      };
      if (static_cast<std::size_t>(line_number) <= options.skip_lines) {
        pass_line();
        continue;
      }
      std::size_t first = 0;
      while (first < line.size() && is_blank(line[first])) ++first;
      if (first == line.size() || options.comments.find(line[first]) != std::string::npos) {
        pass_line();
        continue;
      }
      const line_form form = split_line(line, fields);
      const auto refuse = [&](table_stop stop, const std::string& why) {
        table_read failure = stopped(stop, line_number, why);
        pass_line();
        return failure;
      };
      // On a line of blank-separated values a comma between digits is a decimal comma,
      // which would split a value in two.
      if (form.decimal_comma != std::string_view::npos && form.blank_separated) {
        return refuse(table_stop::bad_value,
                      "a decimal comma in " + detail::quoted_value(text_around(line, form.decimal_comma)) +
                          ": the line separates its values by blanks, and the comma would split this one in two");
      }
      if (form.bad_repeat != detail::outcome::ok) {
        return refuse(table_stop::bad_value, std::string(detail::value_fault(form.bad_repeat)) + " " +
                                                 detail::quoted_value(form.bad_repeat_text));
      }
      if (out.line_values_line == 0) {
        if (fields.empty()) {  // a slash alone: nothing to fix the width by
          pass_line();
          continue;
        }
        out.line_values = fields.size();
        out.line_values_line = line_number;
        if (options.columns.empty()) out.columns = out.line_values;
      }
      // Every line holds as many values as the first line of values (a slash may end
      // one early), which catches decimal commas whichever columns are chosen.
      const std::size_t width = out.line_values;
      if (fields.size() > width || (fields.size() < width && !form.slashed)) {
        return refuse(table_stop::ragged, values(fields.size()) + " where the table has " + std::to_string(width) +
                                              " (as line " + std::to_string(out.line_values_line) + ")");
      }
      row.clear();
      const auto take = [&](std::size_t column) -> std::optional<table_read> {
        real value = 0;
        if (column >= 1 && column <= fields.size()) {
          const field& f = fields[column - 1];
          // Every text lies in the input buffer, with its padding after it.
          if (!f.null && detail::parse_real_padded(f.text.data(), f.text.size(), value) != parse_result::ok) {
            return refuse(table_stop::bad_value,
                          "bad real number " + detail::quoted_value(f.text) + " in column " + std::to_string(column));
          }
        } else if (!form.slashed && column > fields.size()) {
          return refuse(table_stop::missing_column,
                        "column " + std::to_string(column) + " is missing: the line holds " + values(fields.size()));
        }
        row.push_back(value);
        return std::nullopt;
      };
      if (options.columns.empty()) {
        for (std::size_t c = 1; c <= width; ++c) {
          if (std::optional<table_read> failure = take(c)) return *failure;
        }
      } else {
        for (const std::size_t column : options.columns) {
          if (std::optional<table_read> failure = take(column)) return *failure;
        }
      }
      out.values.insert(out.values.end(), row.begin(), row.end());
      out.lines.push_back(line_number);
      ++rows;
      pass_line();
    }
  } catch (const detail::read_failure& failure) {
    return {table_stop::cannot_read, in.line(),
            label + ":" + std::to_string(in.line()) + ": cannot read: " + std::strerror(failure.error), failure.error};
  } catch (const detail::memory_shortage& shortage) {
    detail::fail(nullptr, source,
                 "not enough memory for an input buffer of " + std::to_string(shortage.bytes) + " bytes");
  }
  return {};
}

// A failure to open the input as the table's failure.
table_read open_failure(const io_status& opened) { return {table_stop::cannot_read, 0, opened.message, opened.error}; }

template <class real>
table_read read_opened_table(opened_file input, const table_options& options, basic_table<real>& out) {
  if (!input.ok()) return open_failure(input);
  return read_open_table(input.file, options, out);
}

}  // namespace

table_read read_table(text_file& file, const table_options& options, table& out) {
  const detail::file_use use(detail::file_of(file));
  return read_open_table(file, options, out);
}

table_read read_table(text_file& file, const table_options& options, double_table& out) {
  const detail::file_use use(detail::file_of(file));
  return read_open_table(file, options, out);
}

table_read read_table(std::string_view text, std::string_view name, const table_options& options, table& out) {
  return read_opened_table(open_memory(text, name), options, out);
}

table_read read_table(std::string_view text, std::string_view name, const table_options& options, double_table& out) {
  return read_opened_table(open_memory(text, name), options, out);
}

table_read read_table_file(std::string_view name, const table_options& options, table& out) {
  return read_opened_table(try_open_existing_read_only(name), options, out);
}

table_read read_table_file(std::string_view name, const table_options& options, double_table& out) {
  return read_opened_table(try_open_existing_read_only(name), options, out);
}

}  // namespace textrec
