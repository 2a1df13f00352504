// SPDX-License-Identifier: MIT
// How a run opens its inputs and tables, told alike to the run and to its check.
#include "polydisperse/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "textrec/record_io.h"

namespace polydisperse {
namespace {

// What a run's creation of the missing file `name` in the current directory would be
// refused for ("" when it may create it), in the library's words.
std::string creation_refusal(const std::string& name) {
  if (::access(".", W_OK | X_OK) == 0) return {};
  return name + ": cannot open or create: " + std::strerror(errno);
}

bool is_missing(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) != 0 && errno == ENOENT;
}

}  // namespace

input_open open_input(const char* name, bool creating) {
  input_open opened;
  if (!creating && is_missing(name)) {
    opened.refusal = creation_refusal(name);
    opened.missing = opened.refusal.empty();
    return opened;
  }
  textrec::opened_file file = textrec::try_open_or_create(name, textrec::file_role::input);
  opened.file = std::move(file.file);
  opened.refusal = std::move(file.message);
  return opened;
}

std::string table_refusal(const std::string& padded_name, bool rows) {
  // The name as the library opens it: trailing blanks (numbered_name's padding) removed.
  const std::string name = padded_name.substr(0, padded_name.find_last_not_of(' ') + 1);
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return errno == ENOENT ? creation_refusal(name) : std::string();
  if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) return {};
  textrec::opened_file table = textrec::try_open_or_create(name, textrec::file_role::output);
  if (!table.ok()) return table.message;
  // A table that gets no row is opened and closed, never written.
  std::string refusal = rows ? textrec::write_refusal(table.file).message : std::string();
  (void)textrec::try_close(table.file);
  return refusal;
}

}  // namespace polydisperse
