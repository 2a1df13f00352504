// SPDX-License-Identifier: MIT
#include "cli/problem_report.h"

#include <unistd.h>

#include <cerrno>

namespace cli {

void write_to_standard_error(std::string_view text) {
  std::string line(text);
  // Joining the line feed to the text first lets one write carry the whole line unless the system
  // accepts only part of it.
  line += '\n';
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero ends the loop too, since retrying without progress could spin forever.
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string counted(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void problem_report::add(std::string_view file, std::int64_t line, std::string_view what) {
  std::string text(file);
  if (line > 0) text.append(":").append(std::to_string(line));
  add(text.append(": ").append(what));
}

void problem_report::add(std::string_view what) {
  ++count_;
  say(what);
}

int problem_report::finish(std::string_view files) const {
  std::string summary =
      count_ == 0 ? std::string("no problems") : std::to_string(count_) + (count_ == 1 ? " problem" : " problems");
  // Goes through say, not add, so the summary never counts as a problem.
  say(summary.append(" in ").append(files));
  return count_ == 0 ? check_clean_status : check_problems_status;
}

void problem_report::say(std::string_view text) const {
  std::string line = tool_;
  write_to_standard_error(line.append(": ").append(text));
}

}  // namespace cli
