// SPDX-License-Identifier: MIT
// Reading free-format records into Real and Count variables.
//
// Values are separated by blanks (space, tab, carriage return), a comma or semicolon
// with optional blanks around it, or line ends; one record may take several lines and
// empty lines are skipped. Two commas with nothing but blanks or line ends between
// them, or a comma opening the record, give a null value (the item keeps its content).
// A slash ends the record, leaving the remaining items unchanged. r*v stands for r
// copies of v, and r* for r null values. After the last item the rest of its line is
// skipped, so every read starts at the beginning of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <span>
#include <string>

#include "textrec/export.h"
#include "textrec/text_file.h"

namespace textrec {

// The item of a Real the caller has no use for: its value must have a Real's form, as
// for any Real item, but is not converted or kept.
struct ignored_real_item {};
inline constexpr ignored_real_item ignored_real{};

// A writable reference to a Real, a double or a Count that a read may fill, or an
// ignored Real. A double reads every form a Real does, rounded to the nearest double.
class record_item {
 public:
  record_item(float& real) noexcept : real_(&real) {}            // NOLINT: implicit by design
  record_item(double& real) noexcept : double_(&real) {}         // NOLINT: implicit by design
  record_item(std::int32_t& count) noexcept : count_(&count) {}  // NOLINT: implicit by design
  record_item(ignored_real_item) noexcept {}                     // NOLINT: implicit by design

  [[nodiscard]] float* real() const noexcept { return real_; }
  [[nodiscard]] double* double_real() const noexcept { return double_; }
  [[nodiscard]] std::int32_t* count() const noexcept { return count_; }
  [[nodiscard]] bool is_ignored_real() const noexcept {
    return real_ == nullptr && double_ == nullptr && count_ == nullptr;
  }

 private:
  float* real_ = nullptr;
  double* double_ = nullptr;
  std::int32_t* count_ = nullptr;
};

// How a read went. The values are fixed, so a caller that keeps one as an integer
// (static_cast<std::int32_t>) keeps the numbers of every version.
enum class read_status : std::int32_t {
  ok = 0,
  end_of_file = -1,  // the end met before every item was dealt with
  past_end = 1,      // an earlier read met the end; nothing read
  not_readable = 2,  // opened without read access; nothing read
  bad_value = 3,     // a value without the form its item needs, or longer than 1048576 characters
  read_error = 4,    // the system failed to read
};

// The names of version 1.0, kept for one more version.
[[deprecated("use read_status::ok")]] inline constexpr read_status status_ok = read_status::ok;
[[deprecated("use read_status::end_of_file")]] inline constexpr read_status status_end_of_file =
    read_status::end_of_file;
[[deprecated("use read_status::past_end")]] inline constexpr read_status status_past_end = read_status::past_end;
[[deprecated("use read_status::not_readable")]] inline constexpr read_status status_not_readable =
    read_status::not_readable;
[[deprecated("use read_status::bad_value")]] inline constexpr read_status status_bad_value = read_status::bad_value;
[[deprecated("use read_status::read_error")]] inline constexpr read_status status_read_error = read_status::read_error;

// Reads one record; every failure is fatal. The message names the line of the file
// where the read stopped: the line of a bad value, or the last line before the end.
TEXTREC_API void read_record(text_file& file, std::span<const record_item> items,
                             std::source_location where = std::source_location::current());
TEXTREC_API void read_record(text_file& file, std::initializer_list<record_item> items,
                             std::source_location where = std::source_location::current());

// Reads one record and reports how it went; writes nothing to standard error and is
// fatal only when memory for the input buffer cannot be had. Items before a failing
// one keep the values read; the failing and later ones are unchanged. After a bad
// value the next read starts on the following line.
TEXTREC_API read_status read_record_with_status(text_file& file, std::span<const record_item> items,
                                                std::source_location where = std::source_location::current());
TEXTREC_API read_status read_record_with_status(text_file& file, std::initializer_list<record_item> items,
                                                std::source_location where = std::source_location::current());

// Reads as read_record_with_status does; on failure sets `message` to what read_record
// would report ("cd.data:3: bad real number 'O.5' in item 3 of the record", "cd.data:5: end
// of file before item 1 of the record", "cd.data: the file is empty"), on success clears it. Like
// read_record, it stops at a value longer than the limit instead of passing over its line.
TEXTREC_API read_status read_record_with_message(text_file& file, std::span<const record_item> items,
                                                 std::string& message,
                                                 std::source_location where = std::source_location::current());
TEXTREC_API read_status read_record_with_message(text_file& file, std::initializer_list<record_item> items,
                                                 std::string& message,
                                                 std::source_location where = std::source_location::current());

// Where a read's record lay in its file, for tools that inspect data before a run.
struct read_extent {
  std::int64_t first_line = 0;  // the line of the record's first value or separator (where
                                // the read started when it met none)
  std::int64_t last_line = 0;   // the line where the read stopped: its last value's, the bad
                                // value's, or at the end the last line reached
  std::size_t failed_item = 0;  // the item where a read met a bad value or the end, from 1;
                                // 0 otherwise
  bool skipped_values = false;  // a whole read passed over more values on its last line
                                // (not after a slash, which ends the record on purpose)
};

// Reads as read_record_with_status does (the same values, the same position after it),
// sets `message` as read_record_with_message does, and tells where the record lay.
TEXTREC_API read_status read_record_with_extent(text_file& file, std::span<const record_item> items,
                                                std::string& message, read_extent& extent,
                                                std::source_location where = std::source_location::current());
TEXTREC_API read_status read_record_with_extent(text_file& file, std::initializer_list<record_item> items,
                                                std::string& message, read_extent& extent,
                                                std::source_location where = std::source_location::current());

}  // namespace textrec
