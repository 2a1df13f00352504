/*
 * Writes records of reals as lines of fixed-width fields, and builds blank-padded names from
 * numbers. A record is formatted straight into the file's pending text, which is handed over when
 * it reaches the buffer size, or after each record if the file asks for that. The first write
 * before the end of existing content cuts the file at the read position.
 */
#include "textrec/record_writer.h"

#include "interruption.h"
#include "open_file.h"
#include "posix_io.h"
#include "textrec/real_field.h"

namespace textrec {
namespace {

// The first record written to a file that still holds earlier content replaces
// everything from the current position on.
void cut_at_position(detail::open_file& file, const std::source_location& where) {
  if (const int error = detail::cut_file(file.fd, file.input.position()); error != 0) {
    detail::fail_with_error(&where, &file, error);
  }
  // Comes after the cut, which needs the position held by this buffer. The new state keeps later
  // records from cutting again.
  file.input.release();
  file.state = end_state::at_end;
}

}  // namespace

void write_record(text_file& file, std::span<const float> values, std::source_location where) {
  detail::end_run_if_interrupted();  // between records: everything before this one goes out whole
  detail::open_file* const target = file.file();
  if (!file.is_open()) detail::fail(&where, target, "file is not open");
  if (target->access == file_access::read) detail::fail(&where, target, "file opened for reading only");
  if (target->state == end_state::before_end) cut_at_position(*target, where);

  std::string& pending = target->pending;
  if (pending.capacity() < output_buffer_size && !target->hand_over_each_record) {
    pending.reserve(output_buffer_size);
  }
  const std::size_t start = pending.size();
  // One blank and one field per value, plus the line feed: three values take 3 * 17 + 1 = 52
  // characters. The output pointer is taken afterwards because resizing may move the text.
  pending.resize(start + values.size() * (1 + real_field_width) + 1);
  char* out = pending.data() + start;
  for (const float value : values) {
    *out++ = ' ';
    format_real_field(value, out);
    out += real_field_width;
  }
  *out = '\n';

  if (target->hand_over_each_record || pending.size() >= output_buffer_size) {
    if (const int error = detail::hand_over(*target); error != 0) detail::fail_with_error(&where, target, error);
  }
}

void write_record(text_file& file, std::initializer_list<float> values, std::source_location where) {
  write_record(file, std::span<const float>(values.begin(), values.size()), where);
}

// With number 7, suffix ".dat" and capacity 8, the result is "7.dat" and three blanks. A capacity
// of zero or less leaves no room, so any name fails.
std::string numbered_name(std::int32_t number, std::string_view suffix, std::int32_t capacity,
                          std::source_location where) {
  std::string name = std::to_string(number);
  name.append(suffix);
  const std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
  if (name.size() > room) {
    detail::fail(&where, nullptr,
                 "end of record passed: the name '" + name + "' needs " + std::to_string(name.size()) +
                     " characters, the record holds " + std::to_string(room));
  }
  name.resize(room, ' ');
  return name;
}

}  // namespace textrec
