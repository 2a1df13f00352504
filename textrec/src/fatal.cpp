#include "textrec/fatal.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "open_file.h"
#include "posix_io.h"
#include "textrec/text_file.h"

namespace textrec {
namespace detail {

void report_failure(const std::source_location* where, const open_file* file, std::string_view message) {
  std::string text;
  if (where != nullptr) {
    text.append("At ").append(where->file_name()).append(":").append(std::to_string(where->line()));
  } else {
    text.append("At the library's automatic close");
  }
  if (file != nullptr && !file->name.empty()) text.append(", file '").append(file->name).append("'");
  text.append("\ntextrec error: ").append(message).append("\n");
  write_all(STDERR_FILENO, text.data(), text.size());
}

void fail(const std::source_location* where, const open_file* file, std::string_view message) {
  report_failure(where, file, message);
  // A failure while closing reports itself and closing goes on, so nothing is left behind.
  static bool failing = false;
  if (!failing) {
    failing = true;
    close_remaining_files_reporting_failures();
  }
  // _exit, not exit: this may run inside the handler that closes files at exit.
  ::_exit(fatal_exit_status);
}

void fail_with_error(const std::source_location* where, const open_file* file, int error) {
  fail(where, file, std::strerror(error));
}

}  // namespace detail

void fatal_failure(std::string_view message, std::source_location where) { detail::fail(&where, nullptr, message); }

void fatal_failure(const text_file& file, std::string_view message, std::source_location where) {
  detail::fail(&where, file.file(), message);
}

}  // namespace textrec
