/*
 * Reads free-format records from a text file into the caller's reals and counts. Both entry points
 * check that the file can be read, then hand it to one scanner, which takes values from the file's
 * input buffer, expands repeat counts and converts each value straight into its item. The scanner
 * reports an outcome and an item number; one entry point turns a failure into a fatal message, the
 * other into a status. Meeting the end of the file is kept in the file's state, so a later read is
 * refused before scanning.
 */
#include "textrec/record_reader.h"

#include <algorithm>
#include <span>
#include <string>

#include "interruption.h"
#include "open_file.h"
#include "textrec/number_parse.h"

namespace textrec {
namespace {

enum class outcome {
  ok,
  end_of_file,
  bad_real,
  bad_integer,
  integer_overflow,
  zero_repeat,
  repeat_too_large,
  value_too_long
};

struct scan_result {
  outcome what;
  std::size_t item;  // position of the failing item in the read, from 1
};

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

int skip_blanks_and_line_ends(detail::input_buffer& in, int fd) {
  int c = in.peek(fd);
  while (is_blank(c) || c == '\n') {
    in.advance();
    c = in.peek(fd);
  }
  return c;
}

// The item holds either a real or a count, and a null real() selects the count. Any failure of a
// real becomes bad_real, while a count keeps overflow apart from bad form.
outcome assign(const record_item& item, std::string_view text) {
  if (float* real = item.real()) {
    return parse_real(text, *real) == parse_result::ok ? outcome::ok : outcome::bad_real;
  }
  switch (parse_count(text, *item.count())) {
    case parse_result::ok:
      return outcome::ok;
    case parse_result::out_of_range:
      return outcome::integer_overflow;
    case parse_result::bad_form:
      break;
  }
  return outcome::bad_integer;
}

// A value of the form r*v or r*: how many items it stands for and the value text
// (empty for nulls). Anything else stands for one item, the whole text.
struct repeat {
  outcome what;
  std::int64_t copies;
  std::string_view value;
};

// For example, "3*1.5" gives three copies of "1.5", and "3*" gives three copies of an empty value,
// which leaves three items as they were.
repeat split_repeat(std::string_view text) {
  const std::size_t star = text.find('*');
  if (star == 0 || star == std::string_view::npos) return {outcome::ok, 1, text};
  constexpr std::int64_t largest_count = 0x7fffffff;
  std::int64_t copies = 0;
  for (const char c : text.substr(0, star)) {
    if (c < '0' || c > '9') return {outcome::ok, 1, text};  // not a repeat; fails as a value
    // Growth stops once the count passes the limit, so copies stays below 2^35 however many digits
    // follow, and the check after the loop still sees it as too large.
    if (copies <= largest_count) copies = copies * 10 + (c - '0');
  }
  if (copies == 0) return {outcome::zero_repeat, 0, {}};
  if (copies > largest_count) return {outcome::repeat_too_large, 0, {}};
  return {outcome::ok, copies, text.substr(star + 1)};
}

// Items are assigned as their values are met, so a record that fails at item 3 has already changed
// the items before it. With no items, the loop is skipped and one line is passed over.
scan_result scan_record(detail::open_file& file, std::span<const record_item> items) {
  detail::input_buffer& in = file.input;
  const int fd = file.fd;
  // Whether a value was taken and the comma that may follow it is still ahead; a
  // comma met when this is false stands for a null value.
  bool after_value = false;
  std::size_t next = 0;
  while (next < items.size()) {
    const int c = skip_blanks_and_line_ends(in, fd);
    if (c == detail::input_buffer::end_of_file) {
      // Set even when some items were already filled: a record cut short by the end of the file
      // also uses up the file.
      file.state = end_state::past_end;
      return {outcome::end_of_file, next + 1};
    }
    if (c == ',' || c == ';') {
      in.advance();
      // In "1,,3" the first comma only closes the value 1; the second finds after_value false and
      // steps over item 2, so 3 goes to item 3. Blanks and line ends leave the flag alone, so a
      // comma on the next line still belongs to the value before it.
      if (!after_value) ++next;
      after_value = false;
      continue;
    }
    // A slash ends the record early; the items not yet reached keep their old values.
    if (c == '/') break;

    const std::string_view taken = in.take_value(fd);
    // Not skipped here: a value without an end (a device, a stream) is fatal at once
    // in read_record; read_record_with_status passes over it.
    if (taken.empty()) return {outcome::value_too_long, next + 1};
    const repeat r = split_repeat(taken);
    after_value = true;
    if (r.what != outcome::ok) {
      // Moving to the next line lets a caller that gets a status go on with the following record.
      in.skip_line(fd);
      return {r.what, next + 1};
    }
    // A repeat count may exceed the items left: "5*0" with two items to go fills those two and
    // drops the rest.
    const std::size_t last = next + static_cast<std::size_t>(
                                        std::min<std::int64_t>(r.copies, static_cast<std::int64_t>(items.size() - next)));
    for (; next < last; ++next) {
      if (r.value.empty()) continue;
      // The text is converted anew for each copy, because one repeat may span both reals and
      // counts.
      if (const outcome o = assign(items[next], r.value); o != outcome::ok) {
        in.skip_line(fd);
        return {o, next + 1};
      }
    }
  }
  in.skip_line(fd);
  return {outcome::ok, 0};
}

std::string describe(const scan_result& result) {
  const char* what = "";
  switch (result.what) {
    case outcome::ok:
    case outcome::end_of_file:
      return "end of file";
    case outcome::bad_real:
      what = "bad real number";
      break;
    case outcome::bad_integer:
      what = "bad integer";
      break;
    case outcome::integer_overflow:
      what = "integer overflow";
      break;
    case outcome::zero_repeat:
      what = "zero repeat count";
      break;
    case outcome::repeat_too_large:
      what = "repeat count larger than 2147483647";
      break;
    case outcome::value_too_long:
      what = "value longer than 1048576 characters";
      break;
  }
  return std::string(what) + " in item " + std::to_string(result.item) + " of the record";
}

// Used by both entry points: a memory shortage ends the run even for a caller that asked for a
// status. Being noreturn, it also lets that function end without a return value.
[[noreturn]] void fail_for_memory(const std::source_location& where, const detail::open_file* source,
                                  const detail::memory_shortage& shortage) {
  detail::fail(&where, source,
               "not enough memory for an input buffer of " + std::to_string(shortage.bytes) + " bytes");
}

}  // namespace

void read_record(text_file& file, std::span<const record_item> items, std::source_location where) {
  detail::end_run_if_interrupted();  // between records
  detail::open_file* const source = file.file();
  if (!file.is_open()) detail::fail(&where, source, "file is not open");
  if (source->access == file_access::write) detail::fail(&where, source, "file opened for writing only");
  if (source->state == end_state::past_end) detail::fail(&where, source, "read after the end of the file");
  try {
    const scan_result result = scan_record(*source, items);
    if (result.what != outcome::ok) detail::fail(&where, source, describe(result));
  } catch (const detail::read_failure& failure) {
    detail::fail_with_error(&where, source, failure.error);
  } catch (const detail::memory_shortage& shortage) {
    fail_for_memory(where, source, shortage);
  }
}

read_status read_record_with_status(text_file& file, std::span<const record_item> items, std::source_location where) {
  detail::end_run_if_interrupted();  // between records
  detail::open_file* const source = file.file();
  if (!file.is_open() || source->access == file_access::write) return status_not_readable;
  if (source->state == end_state::past_end) return status_past_end;
  try {
    switch (scan_record(*source, items).what) {
      case outcome::ok:
        return status_ok;
      case outcome::end_of_file:
        return status_end_of_file;
      case outcome::value_too_long:
        // Inside the try block on purpose, since skipping reads on and may itself throw
        // read_failure, which then becomes status_read_error.
        source->input.skip_line(source->fd);
        return status_bad_value;
      // The scanner has already skipped the rest of the line for these outcomes, so a second skip
      // here would lose a record.
      default:
        return status_bad_value;
    }
  } catch (const detail::read_failure&) {
    return status_read_error;
  } catch (const detail::memory_shortage& shortage) {
    fail_for_memory(where, source, shortage);
  }
}

void read_record(text_file& file, std::initializer_list<record_item> items, std::source_location where) {
  read_record(file, std::span(items.begin(), items.size()), where);
}

read_status read_record_with_status(text_file& file, std::initializer_list<record_item> items,
                                    std::source_location where) {
  return read_record_with_status(file, std::span(items.begin(), items.size()), where);
}

}  // namespace textrec
