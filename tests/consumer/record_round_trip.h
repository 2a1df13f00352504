// SPDX-License-Identifier: MIT
// One record written and read back through textrec; built into the program itself, or
// into a shared library of the consumer's own that links textrec.
#pragma once

// Writes `count` values as one record to the named file, then reads them into `read`.
__attribute__((visibility("default"))) void record_round_trip(const char* name, const float* written, float* read,
                                                              int count);
