#include "textrec/fatal.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "interruption.h"
#include "open_file.h"
#include "posix_io.h"
#include "textrec/text_file.h"

namespace textrec {
namespace detail {
namespace {

void (*standard_error_clearer)() noexcept = nullptr;

// Collects a diagnostic without allocating, so that it can still be written when
// memory has run out; a diagnostic longer than the buffer goes out in pieces. The
// caller's line on standard error, if any, is cleared first.
class diagnostic {
 public:
  diagnostic() {
    if (standard_error_clearer != nullptr) standard_error_clearer();
  }
  diagnostic& operator<<(std::string_view text) {
    while (!text.empty()) {
      if (used_ == sizeof text_) flush();
      const std::size_t part = std::min(text.size(), sizeof text_ - used_);
      std::memcpy(text_ + used_, text.data(), part);
      used_ += part;
      text.remove_prefix(part);
    }
    return *this;
  }
  diagnostic& operator<<(unsigned number) {
    char digits[16];
    std::size_t start = sizeof digits;
    do {
      digits[--start] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    return *this << std::string_view(digits + start, sizeof digits - start);
  }
  void flush() {
    (void)write_all(STDERR_FILENO, text_, used_);
    used_ = 0;
  }

 private:
  char text_[1024];
  std::size_t used_ = 0;
};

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

void note_signal(int signal_number) { pending_interruption = signal_number; }

// Any allocation the library or a tool makes without naming it: the named ones
// (buffers, row slots, knots, spline scratch) use the C allocator and say what failed.
void out_of_memory() {
  diagnostic text;
  text << "At a memory allocation\ntextrec error: not enough memory\n";
  text.flush();
  close_everything_and_exit();
}

const char* signal_name(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace

volatile std::sig_atomic_t pending_interruption = 0;

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

void install_interruption_handlers() {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;  // nohup
    struct sigaction noting {};
    noting.sa_handler = note_signal;
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = 0;  // no SA_RESTART: a blocked read or open returns EINTR and the run ends
    ::sigaction(signal_number, &noting, nullptr);
  }
}

void end_run_by_signal(int signal_number) {
  // A failure while closing is reported, and the run still ends by the signal.
  static bool ending = false;
  if (!ending) {
    ending = true;
    close_remaining_files_reporting_failures();
  }
  diagnostic text;
  text << "interrupted by " << signal_name(signal_number) << "\n";
  text.flush();
  ::signal(signal_number, SIG_DFL);
  sigset_t only_this;
  sigemptyset(&only_this);
  sigaddset(&only_this, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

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
  detail::fail(&where, file.file(), message);
}

}  // namespace textrec
