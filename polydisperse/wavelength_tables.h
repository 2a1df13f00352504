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

// The whole run in the current directory. `observer`, if set, is told after every
// rows_per_progress_report rows of a wavelength and after each wavelength's table.
void run_polydisperse(const progress_observer& observer = {});

}  // namespace polydisperse
