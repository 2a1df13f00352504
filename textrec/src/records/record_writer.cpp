#include "textrec/record_writer.h"

#include <algorithm>
#include <cstring>

#include "io/fatal_path.h"
#include "io/interruption.h"
#include "io/open_file.h"
#include "io/posix_io.h"
#include "number/record_text.h"

namespace textrec {
namespace {

// The first record written to a file that still holds earlier content replaces
// everything from the current position on.
void cut_at_position(detail::open_file& file, const std::source_location& where) {
  if (const int error = detail::cut_file(file.fd, file.input.position()); error != 0) {
    detail::fail_with_error(&where, &file, error);
  }
  file.input.release();
  file.state = end_state::at_end;
}

// ready_for_writing for a file that is not open, has no write access or is to be cut.
[[gnu::noinline, gnu::cold]] detail::open_file& make_ready_for_writing(text_file& file,
                                                                        const std::source_location& where) {
  detail::open_file* const target = file.file();
  if (target == nullptr || !target->is_open()) detail::fail(&where, target, "file is not open");
  if (target->access == file_access::read) detail::fail(&where, target, "file opened for reading only");
  if (target->state == end_state::before_end) cut_at_position(*target, where);
  return *target;
}

// The file a record may go to, cut first if it still holds earlier content. What every
// record passes is a few compares here; the rest is out of the way.
detail::open_file& ready_for_writing(text_file& file, const std::source_location& where) {
  detail::open_file* const target = file.file();
  if (target == nullptr || !target->is_open() || target->access == file_access::read ||
      target->state == end_state::before_end) {
    return make_ready_for_writing(file, where);
  }
  return *target;
}

[[noreturn, gnu::noinline, gnu::cold]] void fail_for_output_memory(detail::open_file& target, std::size_t length,
                                                                   const std::source_location& where) {
  detail::fail(&where, &target, "not enough memory for an output buffer of " +
                                    std::to_string(std::max(target.output.size(), output_buffer_size) + length) +
                                    " bytes");
}

char* room_for_record(detail::open_file& target, std::size_t length, const std::source_location& where) {
  char* const room = target.output.room(length);
  if (room == nullptr) fail_for_output_memory(target, length, where);
  return room;
}

// Hands the output over when the file takes records as they complete or the buffer is full.
void hand_over_if_due(detail::open_file& target, const std::source_location& where) {
  if (target.hand_over_each_record || target.output.size() >= output_buffer_size) {
    if (const int error = detail::hand_over(target); error != 0) detail::fail_with_error(&where, &target, error);
  }
}

}  // namespace

void write_record(text_file& file, std::span<const float> values, std::source_location where) {
  detail::end_run_if_interrupted();  // between records: everything before this one goes out whole
  detail::open_file& target = ready_for_writing(file, where);
  const std::size_t length = detail::record_text_length(values.size());
  detail::format_record_text(values, room_for_record(target, length, where));
  target.output.commit(length);
  hand_over_if_due(target, where);
}

void write_record(text_file& file, std::initializer_list<float> values, std::source_location where) {
  write_record(file, std::span<const float>(values.begin(), values.size()), where);
}

void write_record_to_each(std::span<text_file* const> files, std::span<const float> values,
                          std::source_location where) {
  if (files.empty()) return;
  detail::end_run_if_interrupted();
  for (text_file* const file : files) (void)ready_for_writing(*file, where);
  // Formatted into the first file's buffer; the others copy those bytes. A file named
  // twice gets the record twice, as two calls of write_record would give it.
  const std::size_t length = detail::record_text_length(values.size());
  detail::open_file& first = *files.front()->file();
  const std::size_t start = first.output.size();
  detail::format_record_text(values, room_for_record(first, length, where));
  first.output.commit(length);
  for (text_file* const file : files.subspan(1)) {
    detail::open_file& target = *file->file();
    char* const room = room_for_record(target, length, where);  // may move the first buffer if it is this one
    std::memcpy(room, first.output.data() + start, length);
    target.output.commit(length);
  }
  for (text_file* const file : files) hand_over_if_due(*file->file(), where);
}

void write_record_to_each(std::initializer_list<text_file*> files, std::initializer_list<float> values,
                          std::source_location where) {
  write_record_to_each(std::span<text_file* const>(files.begin(), files.size()),
                       std::span<const float>(values.begin(), values.size()), where);
}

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
