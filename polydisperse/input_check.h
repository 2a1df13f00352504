// SPDX-License-Identifier: MIT
// polydisperse --check: the inputs read as a run would read them, every problem listed.
#pragma once

namespace polydisperse {

// Reads "wavein.dat", "DATA.IN", "WAVE.DAT" and the particle table in the current
// directory as a run would, creating and writing nothing, and lists on standard error
// each problem a run would pass over or fail at, then a summary. Returns the exit
// status: 0 when the inputs are clean, 1 when it found problems, 2 when an input could
// not be read (a failure to open one ends the process with that status, as for a run).
int check_inputs();

}  // namespace polydisperse
