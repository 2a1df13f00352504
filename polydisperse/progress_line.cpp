#include "polydisperse/progress_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
  return "polydisperse: wavelength " + std::to_string(state.wavelength) + " of " +
         std::to_string(state.wavelengths) + ", " + std::to_string(rate) + " rows/s";
}

void progress_line::update(const run_progress& state, clock::time_point now) {
  if (drawn_ && now - drawn_at_ < min_redraw_interval) return;
  // Back to the line's start, the new text, clear what a longer text left, and park
  // the cursor at the start again: whatever reaches the terminal next (a diagnostic
  // of a failed run, the shell's prompt after a kill) then writes over the line
  // instead of running on behind it.
  put("\r" + text(state, now - start_) + "\033[K\r");
  drawn_ = true;
  drawn_at_ = now;
}

void progress_line::finish() {
  if (drawn_) put("\r\033[K");
  drawn_ = false;
}

void progress_line::put(const std::string& bytes) const {
  // The line is a courtesy: a terminal that refuses it changes nothing about the run.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace polydisperse
