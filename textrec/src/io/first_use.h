// SPDX-License-Identifier: MIT
// What the first write and the first read of a file check and change before records flow.
#pragma once

#include <source_location>

#include <string>

#include "io/open_file.h"
#include "io/open_file_registry.h"
#include "textrec/record_io.h"

namespace textrec::detail {

// What the first record written to the file would be refused for: it must have write
// access, and no other file open through the library may be the same file. Empty when
// it may be written; the failure otherwise.
io_status refusal_to_write(const open_file& file);

// Makes an open file ready for its first record: the refusal above, or the earlier
// content cut at the read position. Empty, or the failure.
io_status clear_for_writing(open_file& file);

// Reopens a FIFO or device opened read-write for reading only, so that its end comes
// when its writers close it. A FIFO that holds no data yet is reopened by its name,
// which waits for a writer if none has come.
void drop_writer_end(open_file& file, const std::source_location& where);

// How a file and another open file that is the same file are named in the failure.
std::string same_file_message(const open_file& file, const same_file& other);

}  // namespace textrec::detail
