#include "textrec/record_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "io/fatal_path.h"
#include "io/interruption.h"
#include "io/open_file.h"
#include "io/read_failures.h"
#include "number/padded_parse.h"
#include "textrec/number_parse.h"

namespace textrec {
namespace {

enum class outcome {
  ok,
  end_of_file,
  bad_real,
  bad_count,
  count_overflow,
  zero_repeat,
  repeat_too_large,
  value_too_long
};

struct scan_result {
  outcome what;
  std::size_t item;   // position of the failing item in the read, from 1
  std::int64_t line;  // the line holding the failing value; at the end, the lines reached
};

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
scan_result stop_at_value(detail::input_buffer& in, int fd, outcome what, std::size_t item) {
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
  if (item.is_ignored_real()) {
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

// A value of the form r*v or r*, its first star at `star` as the scan found it: how
// many items it stands for and the value text (empty for nulls). Anything else stands
// for one item, the whole text.
struct repeat {
  outcome what;
  std::int64_t copies;
  std::string_view value;
};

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
plain_values take_plain_values(detail::input_buffer& in, std::span<const record_item> items) {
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
      in.consume_to(at);
      return {taken, o};
    }
  }
  in.consume_to(at);
  return {taken, outcome::ok};
}

scan_result scan_record(detail::open_file& file, std::span<const record_item> items) {
  detail::input_buffer& in = file.input;
  const int fd = file.fd;
  // Whether a value was taken and the comma that may follow it is still ahead; a
  // comma met when this is false stands for a null value.
  bool after_value = false;
  std::size_t next = 0;
  while (next < items.size()) {
    const plain_values plain = take_plain_values(in, items.subspan(next));
    next += plain.taken;
    if (plain.taken > 0) after_value = true;
    if (plain.failure != outcome::ok) return stop_at_value(in, fd, plain.failure, next + 1);
    if (next == items.size()) break;

    const int c = skip_blanks_and_line_ends(in, fd);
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
    if (c == '/') break;

    const detail::input_buffer::value taken = in.take_value(fd);
    // Not skipped here: a value without an end (a device, a stream) ends the read at
    // once where the caller stops anyway; read_record_with_status passes over it.
    if (taken.text.empty()) return {outcome::value_too_long, next + 1, in.line()};
    const repeat r = split_repeat(taken.text, taken.star);
    after_value = true;
    if (r.what != outcome::ok) return stop_at_value(in, fd, r.what, next + 1);
    const std::size_t last = next + static_cast<std::size_t>(
                                        std::min<std::int64_t>(r.copies, static_cast<std::int64_t>(items.size() - next)));
    for (; next < last; ++next) {
      if (r.value.empty()) continue;
      if (const outcome o = assign(items[next], r.value); o != outcome::ok) return stop_at_value(in, fd, o, next + 1);
    }
  }
  in.skip_line(fd);
  return {outcome::ok, 0, 0};
}

// How a read went: the status, with what the scan met or the system's error.
struct attempt {
  read_status status;
  scan_result scan;
  int error;
};

// What an overlong value leaves behind: the status-capturing read passes over the rest
// of its line like any bad value; the reads that report the fatal message stop at it,
// since a value without an end would never be passed over.
enum class overlong_value { skip_line, stop };

attempt read_one(text_file& file, std::span<const record_item> items, const std::source_location& where,
                 overlong_value overlong) {
  detail::end_run_if_interrupted();  // between records
  detail::open_file* const source = file.file();
  if (source == nullptr || !source->is_open() || source->access == file_access::write) {
    return {read_status::not_readable, {}, 0};
  }
  if (source->state == end_state::past_end) return {read_status::past_end, {}, 0};
  try {
    const scan_result scan = scan_record(*source, items);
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

std::string quoted(const detail::open_file& file) { return "'" + file.name + "'"; }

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

// What went wrong in a failed read, in the user's terms: every message that concerns
// the content names the line of the file where the read stopped.
std::string failure_message(const text_file& file, const attempt& failed) {
  const detail::open_file* const source = file.file();
  switch (failed.status) {
    case read_status::not_readable:
      return file.is_open() ? "file opened for writing only" : "file is not open";
    case read_status::past_end: {
      const std::int64_t lines = source->input.lines_reached();
      return "read after the end of " + quoted(*source) +
             (lines == 0 ? std::string(", which is empty") : ", which ends after line " + std::to_string(lines));
    }
    case read_status::end_of_file:
      if (failed.scan.line == 0) return quoted(*source) + " is empty";
      return "end of file in " + quoted(*source) + " after line " + std::to_string(failed.scan.line);
    case read_status::read_error:
      return std::string(std::strerror(failed.error)) + ", reading line " + std::to_string(source->input.line()) +
             " of " + quoted(*source);
    default:
      return std::string(value_fault(failed.scan.what)) + " in item " + std::to_string(failed.scan.item) +
             " of the record, line " + std::to_string(failed.scan.line) + " of " + quoted(*source);
  }
}

}  // namespace

read_status read_record_with_status(text_file& file, std::span<const record_item> items, std::source_location where) {
  return read_one(file, items, where, overlong_value::skip_line).status;
}

read_status read_record_with_message(text_file& file, std::span<const record_item> items, std::string& message,
                                     std::source_location where) {
  const attempt result = read_one(file, items, where, overlong_value::stop);
  if (result.status == read_status::ok) {
    message.clear();
  } else {
    message = failure_message(file, result);
  }
  return result.status;
}

void read_record(text_file& file, std::span<const record_item> items, std::source_location where) {
  std::string message;
  if (read_record_with_message(file, items, message, where) != read_status::ok) detail::fail(&where, file.file(), message);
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

}  // namespace textrec
