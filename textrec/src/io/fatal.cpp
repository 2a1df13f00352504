// The fatal path: the diagnostic, the closing of every open file, the exit status.
#include "textrec/fatal.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "io/diagnostic.h"
#include "io/fatal_path.h"
#include "io/open_file_registry.h"
#include "io/text_file_access.h"
#include "textrec/text_file.h"

namespace textrec {
namespace detail {

void (*standard_error_clearer)() noexcept = nullptr;

namespace {

[[noreturn]] void close_everything_and_exit() {
  // A failure while closing reports itself and closing goes on, so nothing is left behind.
  static bool failing = false;
  if (!failing) {
    failing = true;
    close_remaining_files_reporting_failures();
  }
  // _exit, not exit: this may run inside the handler that closes files at exit.
  ::_exit(fatal_exit_status);
}

// Any allocation the library or a tool makes without naming it: the named ones
// (buffers, row slots, knots, spline scratch) use the C allocator and say what failed.
void out_of_memory() {
  (void)std::fflush(nullptr);
  diagnostic text;
  text << "At a memory allocation\ntextrec error: not enough memory\n";
  text.flush();
  close_everything_and_exit();
}

void report_close_failure(const open_file& file, int error) { report_failure(nullptr, &file, std::strerror(error)); }

}  // namespace

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

void close_remaining_files_reporting_failures() { close_every_open_file(report_close_failure); }

void report_failure(const std::source_location* where, const open_file* file, std::string_view message) {
  diagnostic text;
  if (where != nullptr) {
    text << "At " << where->file_name() << ":" << static_cast<unsigned>(where->line());
  } else {
    text << "At the library's automatic close";
  }
  if (file != nullptr && !file->name.empty()) text << ", file '" << file->name << "'";
  text << "\ntextrec error: " << message << "\n";
  text.flush();
}

void fail(const std::source_location* where, const open_file* file, std::string_view message) {
  // What the program printed through C stdio comes first, as exit would flush it.
  (void)std::fflush(nullptr);
  report_failure(where, file, message);
  close_everything_and_exit();
}

void fail_with_error(const std::source_location* where, const open_file* file, int error) {
  fail(where, file, std::strerror(error));
}

}  // namespace detail

void set_standard_error_clearer(void (*clear)() noexcept) noexcept { detail::standard_error_clearer = clear; }

void fatal_failure(std::string_view message, std::source_location where) { detail::fail(&where, nullptr, message); }

void fatal_failure(const text_file& file, std::string_view message, std::source_location where) {
  detail::fail(&where, detail::file_of(file), message);
}

}  // namespace textrec
