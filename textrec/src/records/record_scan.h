// SPDX-License-Identifier: MIT
// One free-format read of a record, as every public read and the bulk read of columns
// make it, and the message of a failed one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "textrec/record_reader.h"
#include "textrec/text_file.h"

namespace textrec::detail {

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

// A value of the form r*v or r*, its first star at `star` as the scan found it: how
// many items it stands for and the value text (empty for nulls). Anything else stands
// for one item, the whole text. Tables and records expand repeats by this one rule.
struct repeat {
  outcome what;
  std::int64_t copies;
  std::string_view value;
};
repeat split_repeat(std::string_view text, std::size_t star);

// What is wrong with a value that failed as `what` ("bad real number").
const char* value_fault(outcome what);

// Reads one record into `items` (after ending the run if an interruption is pending);
// `extent`, when given, learns where the record lay.
attempt read_one(text_file& file, std::span<const record_item> items, const std::source_location& where,
                 overlong_value overlong, read_extent* extent = nullptr);

// What went wrong in a failed read, in the user's terms: every message that concerns
// the content starts with the file and the line where the read stopped ("cd.data:3: "),
// quotes the offending value and says what the record needed.
std::string failure_message(const text_file& file, const attempt& failed);

}  // namespace textrec::detail
