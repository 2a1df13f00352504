// SPDX-License-Identifier: MIT
#include "polydisperse/progress_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "textrec/fatal.h"

namespace polydisperse {

bool progress_wanted(int out_fd, int err_fd) {
  if (::isatty(err_fd) != 1) return false;
  struct stat out {};
  struct stat err {};
  if (::fstat(err_fd, &err) != 0) return false;
  if (::fstat(out_fd, &out) != 0) return true;  // nothing on standard output to tear
  return !(out.st_rdev == err.st_rdev && out.st_ino == err.st_ino && out.st_dev == err.st_dev);
}

std::string progress_line::text(const run_progress& state, clock::duration elapsed) {
  // A run younger than a microsecond counts as one microsecond old.
  const double seconds = std::max(std::chrono::duration<double>(elapsed).count(), 1e-6);
  const auto rate = static_cast<long long>(static_cast<double>(state.rows) / seconds);
  std::string line = "polydisperse: wavelength ";
  line.append(std::to_string(state.wavelength)).append(" of ").append(std::to_string(state.wavelengths));
  return line.append(", ").append(std::to_string(rate)).append(" rows/s");
}

namespace {

constexpr std::string_view erase = "\r\033[K";

void put(int fd, std::string_view bytes) {
  // The line is a courtesy: a terminal that refuses it changes nothing about the run.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The descriptor of the line on screen, for the library to clear before it writes a
// diagnostic or an interruption note there.
int drawn_fd = -1;

void erase_before_diagnostic() noexcept { put(drawn_fd, erase); }

}  // namespace

void progress_line::update(const run_progress& state, clock::time_point now) {
  if (drawn_ && now - drawn_at_ < min_redraw_interval) return;
  // Back to the line's start, the new text, clear what a longer text left, and park
  // the cursor at the start again: the shell's prompt after a kill then writes over
  // the line instead of running on behind it.
  std::string bytes = "\r";
  put(fd_, bytes.append(text(state, now - start_)).append("\033[K\r"));
  if (!drawn_) {
    drawn_fd = fd_;
    textrec::set_standard_error_clearer(erase_before_diagnostic);
  }
  drawn_ = true;
  drawn_at_ = now;
}

void progress_line::finish() {
  if (drawn_) {
    put(fd_, erase);
    textrec::set_standard_error_clearer(nullptr);
  }
  drawn_ = false;
}

}  // namespace polydisperse
