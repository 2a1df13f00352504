// SPDX-License-Identifier: MIT
// The failure policy: the C stdio streams flushed, a location line and a message line
// on standard error, every open file flushed and closed, exit status 2:
//
//   knotcurve: at curve_sampler.cpp:94, running in 'runs/a'
//   textrec: cd.data:3: bad real number 'O.5' in item 3 of the record
//
// The location line names the program (its invocation name), the source file (its name
// alone, without directories) and line of the call, and the directory given to
// set_run_directory, if any. The message line names the file concerned first, with the
// line where a read stopped ("cd.data:3:"), "standard output" for the process's standard
// output; offending text is quoted, cut after 40 characters ("..."), and control
// characters in it and in names are escaped (\n, \t, \xHH). Memory that cannot be had
// is such a failure too ("not enough memory for ..." where the library knows what it
// allocated).
#pragma once

#include <source_location>
#include <string_view>

#include "textrec/export.h"

namespace textrec {

class text_file;

inline constexpr int fatal_exit_status = 2;

// Ends the process as a fatal failure of the library, located at `where`.
[[noreturn]] TEXTREC_API void fatal_failure(std::string_view message,
                                            std::source_location where = std::source_location::current());
// The same, naming the file concerned on the message line (unless `message` already
// starts with its name and a colon, as the reader's messages do).
[[noreturn]] TEXTREC_API void fatal_failure(const text_file& file, std::string_view message,
                                            std::source_location where = std::source_location::current());

// Has `clear` called before the library writes anything to standard error, so that a
// line the caller keeps there (a progress line) is cleared first; null for none. It runs
// on the way to the process's end and must not call into the library.
TEXTREC_API void set_standard_error_clearer(void (*clear)() noexcept) noexcept;

// Names the directory a run changed to before its work (a -C option) in the location
// line of every later diagnostic; empty for none.
TEXTREC_API void set_run_directory(std::string_view directory);

}  // namespace textrec
