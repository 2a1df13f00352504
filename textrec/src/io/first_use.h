// SPDX-License-Identifier: MIT
// What the first write and the first read of a file check and change before records flow.
#pragma once

#include <source_location>

#include <string>

#include "io/open_file.h"
#include "io/open_file_registry.h"

namespace textrec::detail {

// Makes an open file ready for its first record, or ends the run with a fatal failure:
// it must have write access, and no other file open through the library may be the
// same file; earlier content is then cut at the read position.
void clear_for_writing(open_file& file, const std::source_location& where);

// Reopens a FIFO or device opened read-write for reading only, so that its end comes
// when its writers close it. A FIFO that holds no data yet is reopened by its name,
// which waits for a writer if none has come.
void drop_writer_end(open_file& file, const std::source_location& where);

// How a file and another open file that is the same file are named in the failure.
std::string same_file_message(const open_file& file, const same_file& other);

}  // namespace textrec::detail
