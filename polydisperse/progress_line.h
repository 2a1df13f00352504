// SPDX-License-Identifier: MIT
// The progress line polydisperse keeps on a terminal during long runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "polydisperse/wavelength_tables.h"

namespace polydisperse {

// Whether a progress line belongs on `err_fd`: it is a terminal, and `out_fd` is not
// that same terminal (the records would be torn by the line).
bool progress_wanted(int out_fd, int err_fd);

// One line, redrawn in place at most ten times a second and erased by finish(); while
// it is drawn, a diagnostic of the library clears it before writing.
class progress_line {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr clock::duration min_redraw_interval = std::chrono::milliseconds(100);

  progress_line(int fd, clock::time_point start) : fd_(fd), start_(start) {}
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;

  // Redraws for `state` unless the line was drawn less than min_redraw_interval ago;
  // the first call always draws.
  void update(const run_progress& state, clock::time_point now);
  // Erases the line if one was drawn.
  void finish();

  // "polydisperse: wavelength 2 of 3, 1500 rows/s", the rate over the whole run so far.
  static std::string text(const run_progress& state, clock::duration elapsed);

 private:
  int fd_;
  clock::time_point start_;
  clock::time_point drawn_at_{};
  bool drawn_ = false;
};

}  // namespace polydisperse
