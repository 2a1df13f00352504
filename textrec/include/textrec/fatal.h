// The failure policy: a location line and a message line on standard error, every
// open file flushed and closed, exit status 2. Memory that cannot be had is such a
// failure too ("not enough memory for ..." where the library knows what it allocated).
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
// The same, naming the file concerned in the location line.
[[noreturn]] TEXTREC_API void fatal_failure(const text_file& file, std::string_view message,
                                std::source_location where = std::source_location::current());

// Has `clear` called before the library writes anything to standard error, so that a
// line the caller keeps there (a progress line) is cleared first; null for none. It runs
// on the way to the process's end and must not call into the library.
TEXTREC_API void set_standard_error_clearer(void (*clear)() noexcept) noexcept;

}  // namespace textrec
