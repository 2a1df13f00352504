// The failure policy: a location line and a message line on standard error, every
// open file flushed and closed, exit status 2. Memory that cannot be had is such a
// failure too ("not enough memory for ..." where the library knows what it allocated).
#pragma once

#include <source_location>
#include <string_view>

namespace textrec {

class text_file;

inline constexpr int fatal_exit_status = 2;

// Ends the process as a fatal failure of the library, located at `where`.
[[noreturn]] void fatal_failure(std::string_view message,
                                std::source_location where = std::source_location::current());
// The same, naming the file concerned in the location line.
[[noreturn]] void fatal_failure(const text_file& file, std::string_view message,
                                std::source_location where = std::source_location::current());

}  // namespace textrec
