// SPDX-License-Identifier: MIT
// Writing records to one file or several, and names built from a number.
#include "textrec/record_writer.h"

#include "textrec/record_io.h"

#include <algorithm>
#include <cerrno>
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
[[gnu::noinline, gnu::cold]] bool make_ready_for_writing(detail::open_file* target, io_status& failure) {
  if (target == nullptr || !target->is_open()) {
    failure = detail::failure_of(target, EBADF, "file is not open");
  } else {
    failure = detail::clear_for_writing(*target);
  }
  return failure.ok();
}

// Whether a record may go to the file, checked and cut first at its first record; the
// caller is inside an operation on it (file_use). What every record passes is a compare
// here; the rest is out of the way. On false, `failure` says why.
bool ready_for_writing(detail::open_file* target, io_status& failure) {
  if (target == nullptr || !target->cleared_for_writing.load(std::memory_order_relaxed)) {
    return make_ready_for_writing(target, failure);
  }
  return true;
}

[[gnu::noinline, gnu::cold]] io_status output_memory_failure(detail::open_file& target, std::size_t length) {
  return detail::failure_of(&target, ENOMEM,
                            "not enough memory for an output buffer of " +
                                std::to_string(std::max(target.output.size(), output_buffer_size) + length) + " bytes");
}

// Room for a record at the end of the output, or null with `failure` set.
char* room_for_record(detail::open_file& target, std::size_t length, io_status& failure) {
  char* const room = target.output.room(length);
  if (room == nullptr) failure = output_memory_failure(target, length);
  return room;
}

// Whether a hand-over's outcome (0 or an errno) let the run go on; false with `failure` set.
bool handed_over(detail::open_file& target, int error, io_status& failure) {
  if (error == 0) return true;
  detail::end_run_if_interrupted();  // a write that waited was interrupted: the run ends by the signal
  failure = detail::failure_of(&target, error);
  return false;
}

// Hands the output over when the file takes records as they complete or the buffer is full.
bool hand_over_if_due(detail::open_file& target, io_status& failure) {
  if (detail::hands_over_each_record(target) || target.output.size() >= output_buffer_size) {
    return handed_over(target, detail::hand_over(target), failure);
  }
  return true;
}

// The fatal policy over the forms that return.
void fail_if_refused(const io_status& failure, const std::source_location& where) {
  if (!failure.ok()) detail::fail(&where, nullptr, failure.message);
}

template <class real>
io_status write_values(text_file& file, std::span<const real> values) {
  detail::end_run_if_interrupted();  // between records: everything before this one goes out whole
  detail::open_file* const open = detail::file_of(file);
  const detail::file_use use(open);
  io_status failure;
  if (!ready_for_writing(open, failure)) return failure;
  detail::open_file& target = *open;
  const std::size_t length = detail::record_text_length<real>(values.size());
  char* const room = room_for_record(target, length, failure);
  if (room == nullptr) return failure;
  detail::format_record_text(values, room);
  target.output.commit(length);
  (void)hand_over_if_due(target, failure);
  return failure;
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
    io_status failure;
    if (!ready_for_writing(open, failure)) fail_if_refused(failure, where);
  }
  // Formatted into the first file's buffer; the others copy those bytes. A file named
  // twice gets the record twice, as two calls of write_record would give it.
  const std::size_t length = detail::record_text_length<real>(values.size());
  {
    detail::open_file& first = *detail::file_of(*files.front());
    const detail::file_use first_use(&first);
    const std::size_t start = first.output.size();
    io_status failure;
    char* const first_room = room_for_record(first, length, failure);
    fail_if_refused(failure, where);
    detail::format_record_text(values, first_room);
    first.output.commit(length);
    for (text_file* const file : files.subspan(1)) {
      detail::open_file& target = *detail::file_of(*file);
      const detail::file_use use(&target);
      char* const room = room_for_record(target, length, failure);  // may move the first buffer if it is this one
      fail_if_refused(failure, where);
      std::memcpy(room, first.output.data() + start, length);
      target.output.commit(length);
    }
  }
  for (text_file* const file : files) {
    detail::open_file& target = *detail::file_of(*file);
    const detail::file_use use(&target);
    io_status failure;
    if (!hand_over_if_due(target, failure)) fail_if_refused(failure, where);
  }
}

}  // namespace

void write_record_texts(text_file& file, std::string_view text, std::size_t record_length, std::source_location where) {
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
    io_status failure;
    if (!ready_for_writing(open, failure)) fail_if_refused(failure, where);
    detail::open_file& target = *open;
    const bool each = detail::hands_over_each_record(target);
    // What the buffer would hand over, when it is empty: so many records go to the file
    // straight from `text`, without the copy.
    const std::size_t buffered = (output_buffer_size + record_length - 1) / record_length * record_length;
    if (!each && target.output.empty() && text.size() >= buffered) {
      if (!handed_over(target, detail::hand_over(target, text.substr(0, buffered)), failure)) {
        fail_if_refused(failure, where);
      }
      text.remove_prefix(buffered);
      continue;
    }
    const std::size_t fit = each || target.output.size() + record_length >= output_buffer_size
                                ? 1
                                : (output_buffer_size - target.output.size()) / record_length;
    const std::size_t length = std::min(text.size(), fit * record_length);
    char* const room = room_for_record(target, length, failure);
    fail_if_refused(failure, where);
    std::memcpy(room, text.data(), length);
    target.output.commit(length);
    if (!hand_over_if_due(target, failure)) fail_if_refused(failure, where);
    text.remove_prefix(length);
  }
}

io_status try_write_record(text_file& file, std::span<const float> values) { return write_values(file, values); }

io_status try_write_record(text_file& file, std::initializer_list<float> values) {
  return write_values(file, std::span<const float>(values.begin(), values.size()));
}

io_status try_write_record(text_file& file, std::span<const double> values) { return write_values(file, values); }

io_status try_write_record(text_file& file, std::initializer_list<double> values) {
  return write_values(file, std::span<const double>(values.begin(), values.size()));
}

io_status write_refusal(const text_file& file) {
  const detail::open_file* const open = detail::file_of(file);
  if (open == nullptr || !open->is_open()) return detail::failure_of(open, EBADF, "file is not open");
  if (open->cleared_for_writing.load(std::memory_order_relaxed)) return {};
  return detail::refusal_to_write(*open);
}

void write_record(text_file& file, std::span<const float> values, std::source_location where) {
  fail_if_refused(write_values(file, values), where);
}

void write_record(text_file& file, std::initializer_list<float> values, std::source_location where) {
  fail_if_refused(write_values(file, std::span<const float>(values.begin(), values.size())), where);
}

void write_record(text_file& file, std::span<const double> values, std::source_location where) {
  fail_if_refused(write_values(file, values), where);
}

void write_record(text_file& file, std::initializer_list<double> values, std::source_location where) {
  fail_if_refused(write_values(file, std::span<const double>(values.begin(), values.size())), where);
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
