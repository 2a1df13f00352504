// The wavelength tool: one table of size parameters per wavelength.
//
// Reads the run header "wavein.dat" (two unused Reals, then the wavelength count),
// the structure header "DATA.IN" (an unused Real, then the row count), one wavelength
// per line of "WAVE.DAT" and particle rows of seven Reals from "ml.usrstruct", read
// forward over the whole run. For wavelength i it writes "<i>struct.dat" and, to
// standard output, the wavelength followed by the same rows.
#pragma once

namespace polydisperse {

// 6.284 as a Real (6.28399992), not 2 pi.
inline constexpr float size_scale = 6.284f;

// The whole run in the current directory.
void run_polydisperse();

}  // namespace polydisperse
