// SPDX-License-Identifier: MIT
// One record written and read back through textrec, and a failed open that returns;
// built into the program itself, or into a shared library of the consumer's own that
// links textrec.
#pragma once

// Writes `count` values as one record to the named file, then reads them into `read`.
__attribute__((visibility("default"))) void record_round_trip(const char* name, const float* written, float* read,
                                                              int count);

// Opens the named file, which must be missing, through the form that returns: true when
// it gave ENOENT and the message the fatal form prints.
__attribute__((visibility("default"))) bool missing_file_is_a_value(const char* name);
