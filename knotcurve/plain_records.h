// SPDX-License-Identifier: MIT
// A quick reader for the form knot and abscissa files nearly always have: each record on
// a line of its own, its values separated by blanks alone, nothing but a value's own
// characters in each. Such a file reads to the very values the free-format reader gives,
// at a fraction of its cost per record; anything else (a comma, a null value, a repeat,
// a slash, a record over several lines, a value the reader would refuse, a file that is
// not a regular file) makes it give up, and the caller then reads the file with the
// free-format reader from its start, which finds the values or reports the fault.
#pragma once

#include <cstddef>
#include <string>

#include "curve_engine/real_block.h"

namespace knotcurve {

// Reads records of `values_per_record` Reals (1 to 3) from the file `name`, appending the
// first to `first` and the last (when there are two or more) to `last`; a middle one is
// checked and not kept. Stops after `record_limit` records, or at the end of the file
// when it is 0. Returns false, with the columns in any state, when the file is not of
// the plain form (the end coming before `record_limit` records included).
bool read_plain_records(const std::string& name, std::size_t values_per_record, std::size_t record_limit,
                        real_column& first, real_column& last);

}  // namespace knotcurve
