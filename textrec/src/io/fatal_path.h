// SPDX-License-Identifier: MIT
// The fatal path inside the library: report, close every open file, exit status 2.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "io/open_file.h"
#include "textrec/record_io.h"

namespace textrec::detail {

// A fatal failure. `where` is the caller's place in the tool; null for the closes the
// library makes on its own (at process end, or when an open handle is destroyed).
[[noreturn]] void fail(const std::source_location* where, const open_file* file, std::string_view message);
// The same for a failure that has no place in the tool to name: `place` says what failed.
[[noreturn]] void fail_in(std::string_view place, const open_file* file, std::string_view message);
[[noreturn]] void fail_with_error(const std::source_location* where, const open_file* file, int error);

// The message line of a failure, after "textrec: ": what the forms that return give,
// and what fail(where, nullptr, text) then prints.
std::string message_line(const open_file* file, std::string_view message);

// A failure of the forms that return: `error` and the message line of `message`, or of
// the error's own text when `message` is empty.
io_status failure_of(const open_file* file, int error, std::string_view message = {});

// Closes every file still open, reporting each failure without stopping.
void close_remaining_files_reporting_failures();

// Makes any allocation that fails without naming what it wanted a fatal failure.
void install_out_of_memory_handler();

}  // namespace textrec::detail
