// SPDX-License-Identifier: MIT
// Reading free-format records: plain values taken in place, the general scan, the messages.
#include "textrec/record_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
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
#include "records/record_scan.h"
#include "textrec/number_parse.h"

namespace textrec {
namespace {

using detail::attempt;
using detail::outcome;
using detail::overlong_value;
using detail::repeat;
using detail::scan_result;
using detail::split_repeat;

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

int skip_blanks_and_line_ends(detail::input_buffer& in, int fd) {
  for (;;) {
    in.skip_spaces();
    const int c = in.peek(fd);
    if (is_blank(c)) {
      in.advance();
    } else if (c == '\n') {
      in.pass_line_feed();
    } else {
      return c;
    }
  }
}

// Ends a read at a value of the wrong form: notes its line, then skips the rest of it.
// The value's text is kept for the message, which quotes it.
scan_result stop_at_value(detail::open_file& file, outcome what, std::size_t item, std::string_view text) {
  detail::input_buffer& in = file.input;
  const int fd = file.fd;
  file.failed_value.assign(text.substr(0, detail::longest_kept_value));
  const scan_result result{what, item, in.line()};
  in.skip_line(fd);
  return result;
}

outcome assign(const record_item& item, std::string_view text) {
  // Every text handed here lies in the input buffer, with its padding after it.
  if (float* real = item.real()) {
    return detail::parse_real_padded(text.data(), text.size(), *real) == parse_result::ok ? outcome::ok
                                                                                          : outcome::bad_real;
  }
  if (double* real = item.double_real()) {
    return detail::parse_real_padded(text.data(), text.size(), *real) == parse_result::ok ? outcome::ok
                                                                                          : outcome::bad_real;
  }
  if (item.count() == nullptr) {  // an ignored Real
    return detail::has_real_form_padded(text.data(), text.size()) ? outcome::ok : outcome::bad_real;
  }
  switch (parse_count(text, *item.count())) {
    case parse_result::ok:
      return outcome::ok;
    case parse_result::out_of_range:
      return outcome::count_overflow;
    case parse_result::bad_form:
      break;
  }
  return outcome::bad_count;
}

// What take_plain_values did: the items it assigned, and the fault of the value after
// them if that one was taken and failed (outcome::ok if it stopped before a value).
struct plain_values {
  std::size_t taken;
  outcome failure;
};

// The values of the common shape, each after spaces and ended by a space or a line feed
// in the buffered text, with fewer than plain_chunk characters all plain: taken and
// assigned in place, each character looked at once. Stops before anything else,
// leaving it to the general scan, and before a line feed, so the line count is kept
// there alone. The spaces before a value are counted whatever their number, with no
// branch on it: between written fields it varies from value to value.
plain_values take_plain_values(detail::input_buffer& in, std::span<const record_item> items,
                               std::string_view& failed_text) {
  const char* at = in.text();
  const char* const end = in.text_end();
  std::size_t taken = 0;
  for (; taken < items.size() && at != end; ++taken) {
    const detail::plain_value found = detail::find_plain_value(at, static_cast<std::size_t>(end - at));
    at += found.start;
    if (found.length == 0) break;
    const outcome o = assign(items[taken], std::string_view(at, found.length));
    at += found.length;
    if (o != outcome::ok) {
      failed_text = std::string_view(at - found.length, found.length);
      in.consume_to(at);
      return {taken, o};
    }
  }
  in.consume_to(at);
  return {taken, outcome::ok};
}

// Whether the rest of the line at the read position holds more than blanks, one
// separator and a slash with what follows it: values a read with all its items filled
// passes over.
bool values_ahead_on_line(detail::input_buffer& in, int fd) {
  const auto skip_blanks = [&] {
    in.skip_spaces();
    while (is_blank(in.peek(fd))) in.advance();
  };
  skip_blanks();
  if (const int c = in.peek(fd); c == ',' || c == ';') {
    in.advance();
    skip_blanks();
  }
  const int c = in.peek(fd);
  return c != '\n' && c != '/' && c != detail::input_buffer::end_of_file;
}

// `extent`, when given, learns where the record lay (see read_extent).
scan_result scan_record(detail::open_file& file, std::span<const record_item> items, read_extent* extent) {
  detail::input_buffer& in = file.input;
  const int fd = file.fd;
  if (extent != nullptr) *extent = {in.line(), in.line(), 0, false};
  // Whether a value was taken and the comma that may follow it is still ahead; a
  // comma met when this is false stands for a null value.
  bool after_value = false;
  std::size_t next = 0;
  while (next < items.size()) {
    std::string_view failed_text;
    const plain_values plain = take_plain_values(in, items.subspan(next), failed_text);
    next += plain.taken;
    if (plain.taken > 0) after_value = true;
    if (plain.failure != outcome::ok) return stop_at_value(file, plain.failure, next + 1, failed_text);
    if (next == items.size()) break;

    const int c = skip_blanks_and_line_ends(in, fd);
    if (extent != nullptr && next == 0 && !after_value && c != detail::input_buffer::end_of_file) {
      extent->first_line = in.line();
    }
    if (c == detail::input_buffer::end_of_file) {
      file.state = end_state::past_end;
      return {outcome::end_of_file, next + 1, in.lines_reached()};
    }
    if (c == ',' || c == ';') {
      in.advance();
      if (!after_value) ++next;
      after_value = false;
      continue;
    }
    if (c == '/') {
      if (extent != nullptr) extent->last_line = in.line();
      in.skip_line(fd);
      return {outcome::ok, 0, 0};
    }

    const detail::input_buffer::value taken = in.take_value(fd);
    // Not skipped here: a value without an end (a device, a stream) ends the read at
    // once where the caller stops anyway; read_record_with_status passes over it.
    if (taken.text.empty()) {
      const std::string_view start(in.text(), static_cast<std::size_t>(in.text_end() - in.text()));
      file.failed_value.assign(start.substr(0, detail::longest_kept_value));
      return {outcome::value_too_long, next + 1, in.line()};
    }
    const repeat r = split_repeat(taken.text, taken.star);
    after_value = true;
    if (r.what != outcome::ok) return stop_at_value(file, r.what, next + 1, taken.text);
    const std::size_t last = next + static_cast<std::size_t>(std::min<std::int64_t>(
                                        r.copies, static_cast<std::int64_t>(items.size() - next)));
    for (; next < last; ++next) {
      if (r.value.empty()) continue;
      if (const outcome o = assign(items[next], r.value); o != outcome::ok)
        return stop_at_value(file, o, next + 1, taken.text);
    }
  }
  if (extent != nullptr) {
    extent->last_line = in.line();
    extent->skipped_values = values_ahead_on_line(in, fd);
  }
  in.skip_line(fd);
  return {outcome::ok, 0, 0};
}

}  // namespace

namespace detail {

repeat split_repeat(std::string_view text, std::size_t star) {
  if (star == 0 || star == detail::no_star) return {outcome::ok, 1, text};
  constexpr std::int64_t largest_count = 0x7fffffff;
  std::int64_t copies = 0;
  for (const char c : text.substr(0, star)) {
    if (c < '0' || c > '9') return {outcome::ok, 1, text};  // not a repeat; fails as a value
    if (copies <= largest_count) copies = copies * 10 + (c - '0');
  }
  if (copies == 0) return {outcome::zero_repeat, 0, {}};
  if (copies > largest_count) return {outcome::repeat_too_large, 0, {}};
  return {outcome::ok, copies, text.substr(star + 1)};
}

const char* value_fault(outcome what) {
  switch (what) {
    case outcome::ok:
    case outcome::end_of_file:
      break;
    case outcome::bad_real:
      return "bad real number";
    case outcome::bad_count:
      return "bad integer";
    case outcome::count_overflow:
      return "integer overflow";
    case outcome::zero_repeat:
      return "zero repeat count";
    case outcome::repeat_too_large:
      return "repeat count larger than 2147483647";
    case outcome::value_too_long:
      return "value longer than 1048576 characters";
  }
  return "";
}

attempt read_one(text_file& file, std::span<const record_item> items, const std::source_location& where,
                 overlong_value overlong, read_extent* extent) {
  detail::end_run_if_interrupted();  // between records
  detail::open_file* const source = detail::file_of(file);
  if (source == nullptr || !source->is_open() || source->access == file_access::write) {
    return {read_status::not_readable, {}, 0};
  }
  if (source->state == end_state::past_end) return {read_status::past_end, {}, 0};
  if (source->holds_writer_end) detail::drop_writer_end(*source, where);
  try {
    const scan_result scan = scan_record(*source, items, extent);
    if (extent != nullptr && scan.what != outcome::ok) {
      extent->last_line = scan.line;
      extent->failed_item = scan.item;
    }
    switch (scan.what) {
      case outcome::ok:
        return {read_status::ok, scan, 0};
      case outcome::end_of_file:
        return {read_status::end_of_file, scan, 0};
      case outcome::value_too_long:
        if (overlong == overlong_value::skip_line) source->input.skip_line(source->fd);
        return {read_status::bad_value, scan, 0};
      default:
        return {read_status::bad_value, scan, 0};
    }
  } catch (const detail::read_failure& failure) {
    return {read_status::read_error, {}, failure.error};
  } catch (const detail::memory_shortage& shortage) {
    detail::fail(&where, source,
                 "not enough memory for an input buffer of " + std::to_string(shortage.bytes) + " bytes");
  }
}

}  // namespace detail

namespace {

// "cd.data:3: " at the start of a message about the file's content.
std::string at_line(const detail::open_file& file, std::int64_t line) {
  return detail::file_label(file.name) + ":" + std::to_string(line) + ": ";
}

// A file that starts with a UTF-8 byte-order mark fails at its first value, which the
// mark begins; the message says so, since the mark is invisible in most editors.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The quoted value of a failed read, and the end of its message.
std::string value_message(const detail::open_file& file, const scan_result& scan) {
  const std::string_view text = file.failed_value;
  const std::string item = " in item " + std::to_string(scan.item) + " of the record";
  if (scan.line == 1 && text.starts_with(byte_order_mark)) {
    return detail::quoted_value(text.substr(byte_order_mark.size())) + item +
           ": the file begins with a UTF-8 byte-order mark, which is no part of a value";
  }
  return detail::quoted_value(text) + item;
}

}  // namespace

namespace detail {

std::string failure_message(const text_file& file, const attempt& failed) {
  const detail::open_file* const source = detail::file_of(file);
  switch (failed.status) {
    case read_status::not_readable:
      return file.is_open() ? "file opened for writing only" : "file is not open";
    case read_status::past_end: {
      const std::int64_t lines = source->input.lines_reached();
      if (lines == 0) return detail::file_label(source->name) + ": read after the end of the file, which is empty";
      return at_line(*source, lines) + "read after the end of the file, which ends at this line";
    }
    case read_status::end_of_file:
      if (failed.scan.line == 0) return detail::file_label(source->name) + ": the file is empty";
      return at_line(*source, failed.scan.line) + "end of file before item " + std::to_string(failed.scan.item) +
             " of the record";
    case read_status::read_error:
      return at_line(*source, source->input.line()) + "cannot read: " + std::strerror(failed.error);
    default:
      return at_line(*source, failed.scan.line) + value_fault(failed.scan.what) + " " +
             value_message(*source, failed.scan);
  }
}

}  // namespace detail

read_status read_record_with_status(text_file& file, std::span<const record_item> items, std::source_location where) {
  const detail::file_use use(detail::file_of(file));
  return detail::read_one(file, items, where, overlong_value::skip_line).status;
}

read_status read_record_with_message(text_file& file, std::span<const record_item> items, std::string& message,
                                     std::source_location where) {
  const detail::file_use use(detail::file_of(file));
  const attempt result = detail::read_one(file, items, where, overlong_value::stop);
  if (result.status == read_status::ok) {
    message.clear();
  } else {
    message = detail::failure_message(file, result);
  }
  return result.status;
}

read_status read_record_with_extent(text_file& file, std::span<const record_item> items, std::string& message,
                                    read_extent& extent, std::source_location where) {
  extent = {};
  const detail::file_use use(detail::file_of(file));
  const attempt result = detail::read_one(file, items, where, overlong_value::skip_line, &extent);
  if (result.status == read_status::ok) {
    message.clear();
  } else {
    message = detail::failure_message(file, result);
  }
  return result.status;
}

void read_record(text_file& file, std::span<const record_item> items, std::source_location where) {
  std::string message;
  if (read_record_with_message(file, items, message, where) != read_status::ok)
    detail::fail(&where, detail::file_of(file), message);
}

void read_record(text_file& file, std::initializer_list<record_item> items, std::source_location where) {
  read_record(file, std::span(items.begin(), items.size()), where);
}

read_status read_record_with_status(text_file& file, std::initializer_list<record_item> items,
                                    std::source_location where) {
  return read_record_with_status(file, std::span(items.begin(), items.size()), where);
}

read_status read_record_with_message(text_file& file, std::initializer_list<record_item> items, std::string& message,
                                     std::source_location where) {
  return read_record_with_message(file, std::span(items.begin(), items.size()), message, where);
}

read_status read_record_with_extent(text_file& file, std::initializer_list<record_item> items, std::string& message,
                                    read_extent& extent, std::source_location where) {
  return read_record_with_extent(file, std::span(items.begin(), items.size()), message, extent, where);
}

}  // namespace textrec
