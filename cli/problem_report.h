// SPDX-License-Identifier: MIT
// What --check tells the user: one line per problem on standard error, in the form
// editors and grep read ("knotcurve: cd.data:6: ..."), then a one-line summary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textrec/record_reader.h"

namespace cli {

// The exit statuses of --check.
inline constexpr int check_clean_status = 0;
inline constexpr int check_problems_status = 1;

class problem_report {
 public:
  explicit problem_report(std::string_view tool) : tool_(tool) {}

  // "tool: FILE:LINE: what", or "tool: FILE: what" for line 0 (the file as a whole).
  void add(std::string_view file, std::int64_t line, std::string_view what);
  // "tool: what", for a text that names its place itself (a reader's message).
  void add(std::string_view what);
  [[nodiscard]] std::int64_t count() const { return count_; }

  // Writes the summary ("tool: 3 problems in FILES" or "tool: no problems in FILES")
  // and returns check_clean_status or check_problems_status.
  int finish(std::string_view files) const;

 private:
  void say(std::string_view text) const;

  std::string tool_;
  std::int64_t count_ = 0;
};

// "1 knot", "3 knots": the count and the word that goes with it, for messages.
std::string counted(std::int64_t count, const char* one, const char* many);

// Writes `text` and a line feed to standard error, whole (short writes and
// interruptions resumed); a standard error that refuses it changes nothing else.
void write_to_standard_error(std::string_view text);

}  // namespace cli
