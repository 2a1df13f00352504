// SPDX-License-Identifier: MIT
// The wavelength tool: one table of size parameters per wavelength.
//
// Reads the run header "wavein.dat" (two unused Reals, then the wavelength count),
// the structure header "DATA.IN" (an unused Real, then the row count), one wavelength
// per line of "WAVE.DAT" and particle rows of seven Reals from "ml.usrstruct", read
// forward over the whole run. For wavelength i it writes "<i>struct.dat" and, to
// standard output, the wavelength followed by the same rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace polydisperse {

// 6.284 as a Real (6.28399992), not 2 pi.
inline constexpr float size_scale = 6.284f;

// Where a run stands: wavelength i of nw, and the particle rows written so far.
struct run_progress {
  std::int32_t wavelength;
  std::int32_t wavelengths;
  std::int64_t rows;
};
inline constexpr std::int32_t rows_per_progress_report = 65536;
using progress_observer = std::function<void(const run_progress&)>;

// What a run does with a particle row it cannot read whole (a bad value, the end of the
// table) or that is not one line of seven values (a row of six takes its seventh value
// from the next line; a decimal comma splits a number in two, leaving values unread):
//   ride_over  the slot keeps its earlier values for what was not read (the default rule)
//   count      the same, and the run counts such rows (at a small cost per row)
//   refuse     the first such row is a fatal failure naming its line
enum class row_rule { ride_over, count, refuse };

// The rows a run with row_rule::count met that were not read whole or not from one line.
struct row_tally {
  std::int64_t kept_earlier = 0;  // rows that kept earlier values, wholly or in part
  std::int64_t first_kept_line = 0;
  bool first_kept_at_end = false;  // the first of them met the table's end, after first_kept_line
  std::int64_t irregular = 0;      // rows read whole, but across lines or with values left on the line
  std::int64_t first_irregular_line = 0;
};

// How a row read whole stands against its line, in words: empty for one line of seven
// values, else what was wrong with it ("is read from lines 4 to 5 (line 4 holds fewer
// than seven values)"), after "row 3 of wavelength 1 ".
std::string irregular_row_text(std::int64_t first_line, std::int64_t last_line, bool skipped_values);

// The whole run in the current directory. `observer`, if set, is told after every
// rows_per_progress_report rows of a wavelength and after each wavelength's table.
row_tally run_polydisperse(row_rule rule = row_rule::ride_over, const progress_observer& observer = {});

// The particle table's name, for messages.
inline constexpr const char* particle_table_name = "ml.usrstruct";

}  // namespace polydisperse
