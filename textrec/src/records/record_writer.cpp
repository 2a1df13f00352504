// SPDX-License-Identifier: MIT
// Writing records to one file or several, and names built from a number.
#include "textrec/record_writer.h"

#include <algorithm>
#include <cstring>

#include "io/fatal_path.h"
#include "io/first_use.h"
#include "io/interruption.h"
#include "io/open_file.h"
#include "io/process_end.h"
#include "io/text_file_access.h"
#include "number/record_text.h"

namespace textrec {
namespace {

// ready_for_writing for a file that is not open or not yet written.
[[gnu::noinline, gnu::cold]] void make_ready_for_writing(detail::open_file* target, const std::source_location& where) {
  if (target == nullptr || !target->is_open()) detail::fail(&where, target, "file is not open");
  detail::clear_for_writing(*target, where);
}

// The file a record may go to, checked and cut first at its first record; the caller is
// inside an operation on it (file_use). What every record passes is a compare here; the
// rest is out of the way.
detail::open_file& ready_for_writing(detail::open_file* target, const std::source_location& where) {
  if (target == nullptr || !target->cleared_for_writing.load(std::memory_order_relaxed)) {
    make_ready_for_writing(target, where);
  }
  return *target;
}

[[noreturn, gnu::noinline, gnu::cold]] void fail_for_output_memory(detail::open_file& target, std::size_t length,
                                                                   const std::source_location& where) {
  detail::fail(&where, &target,
               "not enough memory for an output buffer of " +
                   std::to_string(std::max(target.output.size(), output_buffer_size) + length) + " bytes");
}

char* room_for_record(detail::open_file& target, std::size_t length, const std::source_location& where) {
  char* const room = target.output.room(length);
  if (room == nullptr) fail_for_output_memory(target, length, where);
  return room;
}

// Hands the output over when the file takes records as they complete or the buffer is full.
void hand_over_if_due(detail::open_file& target, const std::source_location& where) {
  if (detail::hands_over_each_record(target) || target.output.size() >= output_buffer_size) {
    if (const int error = detail::hand_over(target); error != 0) {
      detail::end_run_if_interrupted();  // a write that waited was interrupted: the run ends by the signal
      detail::fail_with_error(&where, &target, error);
    }
  }
}

template <class real>
void write_values(text_file& file, std::span<const real> values, const std::source_location& where) {
  detail::end_run_if_interrupted();  // between records: everything before this one goes out whole
  detail::open_file* const open = detail::file_of(file);
  const detail::file_use use(open);
  detail::open_file& target = ready_for_writing(open, where);
  const std::size_t length = detail::record_text_length<real>(values.size());
  detail::format_record_text(values, room_for_record(target, length, where));
  target.output.commit(length);
  hand_over_if_due(target, where);
}

template <class real>
void append_values(std::span<const real> values, std::string& text) {
  const std::size_t start = text.size();
  text.resize(start + detail::record_text_length<real>(values.size()));
  detail::format_record_text(values, text.data() + start);
}

template <class real>
void write_values_to_each(std::span<text_file* const> files, std::span<const real> values,
                          const std::source_location& where) {
  if (files.empty()) return;
  detail::end_run_if_interrupted();
  for (text_file* const file : files) {
    detail::open_file* const open = detail::file_of(*file);
    const detail::file_use use(open);
    (void)ready_for_writing(open, where);
  }
  // Formatted into the first file's buffer; the others copy those bytes. A file named
  // twice gets the record twice, as two calls of write_record would give it.
  const std::size_t length = detail::record_text_length<real>(values.size());
  {
    detail::open_file& first = *detail::file_of(*files.front());
    const detail::file_use first_use(&first);
    const std::size_t start = first.output.size();
    detail::format_record_text(values, room_for_record(first, length, where));
    first.output.commit(length);
    for (text_file* const file : files.subspan(1)) {
      detail::open_file& target = *detail::file_of(*file);
      const detail::file_use use(&target);
      char* const room = room_for_record(target, length, where);  // may move the first buffer if it is this one
      std::memcpy(room, first.output.data() + start, length);
      target.output.commit(length);
    }
  }
  for (text_file* const file : files) {
    detail::open_file& target = *detail::file_of(*file);
    const detail::file_use use(&target);
    hand_over_if_due(target, where);
  }
}

}  // namespace

void write_record_texts(text_file& file, std::string_view text, std::size_t record_length,
                        std::source_location where) {
  if (!text.empty() && (record_length == 0 || text.size() % record_length != 0)) {
    detail::fail(&where, detail::file_of(file), "formatted records of unequal length");
  }
  // Between the records handed over one by one, or between the pieces of a block: each
  // piece is whole records that fit the buffer, so the buffer is handed over as it is
  // when the records are written one at a time.
  while (!text.empty()) {
    detail::end_run_if_interrupted();
    detail::open_file* const open = detail::file_of(file);
    const detail::file_use use(open);
    detail::open_file& target = ready_for_writing(open, where);
    const std::size_t fit =
        detail::hands_over_each_record(target) || target.output.size() + record_length >= output_buffer_size
            ? 1
            : (output_buffer_size - target.output.size()) / record_length;
    const std::size_t length = std::min(text.size(), fit * record_length);
    std::memcpy(room_for_record(target, length, where), text.data(), length);
    target.output.commit(length);
    hand_over_if_due(target, where);
    text.remove_prefix(length);
  }
}

void write_record(text_file& file, std::span<const float> values, std::source_location where) {
  write_values(file, values, where);
}

void write_record(text_file& file, std::initializer_list<float> values, std::source_location where) {
  write_values(file, std::span<const float>(values.begin(), values.size()), where);
}

void write_record(text_file& file, std::span<const double> values, std::source_location where) {
  write_values(file, values, where);
}

void write_record(text_file& file, std::initializer_list<double> values, std::source_location where) {
  write_values(file, std::span<const double>(values.begin(), values.size()), where);
}

void append_record_text(std::span<const float> values, std::string& text) { append_values(values, text); }

void append_record_text(std::span<const double> values, std::string& text) { append_values(values, text); }

void write_record_to_each(std::span<text_file* const> files, std::span<const float> values,
                          std::source_location where) {
  write_values_to_each(files, values, where);
}

void write_record_to_each(std::initializer_list<text_file*> files, std::initializer_list<float> values,
                          std::source_location where) {
  write_values_to_each(std::span<text_file* const>(files.begin(), files.size()),
                       std::span<const float>(values.begin(), values.size()), where);
}

void write_record_to_each(std::span<text_file* const> files, std::span<const double> values,
                          std::source_location where) {
  write_values_to_each(files, values, where);
}

void write_record_to_each(std::initializer_list<text_file*> files, std::initializer_list<double> values,
                          std::source_location where) {
  write_values_to_each(std::span<text_file* const>(files.begin(), files.size()),
                       std::span<const double>(values.begin(), values.size()), where);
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
