// SPDX-License-Identifier: MIT
// The fatal path: the diagnostic, the closing of every open file, the exit status.
#include "textrec/fatal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "io/diagnostic.h"
#include "io/fatal_path.h"
#include "io/interruption.h"
#include "io/message_text.h"
#include "io/open_file_registry.h"
#include "io/process_end.h"
#include "io/text_file_access.h"
#include "textrec/text_file.h"

namespace textrec {
namespace detail {

void (*standard_error_clearer)() noexcept = nullptr;

namespace {

std::string run_directory;  // see set_run_directory

// The location line: the program, where in it (`where`, else `elsewhere`), and the
// directory the run changed to, if it did. The source file goes by its name alone: the
// build machine's directories mean nothing where the program runs.
void write_location(diagnostic& text, const std::source_location* where, std::string_view elsewhere) {
  text << program_invocation_short_name << ": at ";
  if (where != nullptr) {
    const std::string_view path = where->file_name();
    text << path.substr(path.find_last_of('/') + 1) << ":" << static_cast<unsigned>(where->line());  // npos + 1 is 0
  } else {
    text << elsewhere;
  }
  if (!run_directory.empty()) {
    text << ", running in '";
    text.write_escaped(run_directory) << "'";
  }
  text << "\n";
}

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
  claim_process_end();
  (void)std::fflush(nullptr);
  diagnostic text;
  write_location(text, nullptr, "a memory allocation");
  text << "textrec: not enough memory\n";
  text.flush();
  close_everything_and_exit();
}

// Whether `message` begins with `name` as the messages write it (escaped) and a colon,
// worked out without allocating.
bool begins_with_name(std::string_view message, std::string_view name) {
  bool matches = true;
  escape_each_character(name, [&message, &matches](std::string_view part) {
    matches = matches && message.starts_with(part);
    if (matches) message.remove_prefix(part.size());
  });
  return matches && message.starts_with(':');
}

// Hands `put` the message line after "textrec: ": the file leads the message, unless the
// message already begins with it ("cd.data:3: ..."). Allocates nothing of its own.
template <typename Put>
void put_message_line(const open_file* file, std::string_view message, Put&& put) {
  if (file != nullptr) {
    const std::string_view name = file->name.empty() ? std::string_view("standard output") : file->name;
    if (!begins_with_name(message, name)) {
      escape_each_character(name, put);
      put(": ");
    }
  }
  put(message);
}

// The location line and the message line, on standard error.
void report_failure(const std::source_location* where, const open_file* file, std::string_view message,
                    std::string_view elsewhere = "the library's automatic close") {
  diagnostic text;
  write_location(text, where, elsewhere);
  text << "textrec: ";
  put_message_line(file, message, [&text](std::string_view part) { text << part; });
  text << "\n";
  text.flush();
}

// A hand-over that the signal ending the run cut short (a block waiting on a pipe nobody
// reads) is no failure of its own: the line naming the signal says why the rest is missing.
void report_close_failure(const open_file& file, int error) {
  if (error == EINTR && pending_interruption != 0) return;
  report_failure(nullptr, &file, std::strerror(error));
}

}  // namespace

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

void close_remaining_files_reporting_failures() { close_every_open_file(report_close_failure); }

void fail(const std::source_location* where, const open_file* file, std::string_view message) {
  // A signal noted before the failure came first, and it decides the end.
  end_run_if_interrupted();
  // One failure speaks: one in another thread meanwhile waits for the end, silent.
  claim_process_end();
  // What the program printed through C stdio comes first, as exit would flush it.
  (void)std::fflush(nullptr);
  report_failure(where, file, message);
  close_everything_and_exit();
}

void fail_in(std::string_view place, const open_file* file, std::string_view message) {
  end_run_if_interrupted();
  claim_process_end();
  (void)std::fflush(nullptr);
  report_failure(nullptr, file, message, place);
  close_everything_and_exit();
}

void fail_with_error(const std::source_location* where, const open_file* file, int error) {
  fail(where, file, std::strerror(error));
}

std::string message_line(const open_file* file, std::string_view message) {
  std::string line;
  put_message_line(file, message, [&line](std::string_view part) { line += part; });
  return line;
}

io_status failure_of(const open_file* file, int error, std::string_view message) {
  return {error, message_line(file, message.empty() ? std::string_view(std::strerror(error)) : message)};
}

}  // namespace detail

void set_run_directory(std::string_view directory) { detail::run_directory = directory; }

void set_standard_error_clearer(void (*clear)() noexcept) noexcept { detail::standard_error_clearer = clear; }

void fatal_failure(std::string_view message, std::source_location where) { detail::fail(&where, nullptr, message); }

void fatal_failure(const text_file& file, std::string_view message, std::source_location where) {
  detail::fail(&where, detail::file_of(file), message);
}

}  // namespace textrec
