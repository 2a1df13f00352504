// SPDX-License-Identifier: MIT
// polydisperse --check: the inputs read as a run would read them, every problem listed.
#pragma once

namespace polydisperse {

// Reads "wavein.dat", "DATA.IN", "WAVE.DAT" and the particle table in the current
// directory as a run would, creating and writing nothing, and lists on standard error
// each problem a run would pass over or fail at (those a run fails at say so, in the
// run's words), then a summary. Returns the exit status: 0 when the inputs are clean, 1
// when it found problems. The inputs are opened as a run opens them (run_files.h); the
// outputs a run would write are held to the same refusals, against the open inputs.
// `strict`: the run it describes has --strict, and fails at the first row not read whole.
int check_inputs(bool strict);

}  // namespace polydisperse
