// SPDX-License-Identifier: MIT
// Opening, writing and closing that return: failures as values, for programs the library must not end.
//
// Each call here is the one the fatal form is made of: open_existing_read_only,
// open_or_create, open_standard_input, write_record and close_text_file call the form
// here and, on failure, end the process with its message (see fatal.h). So the message
// a form here returns is, byte for byte, the message line the fatal form prints after
// "textrec: " ("cd.data: cannot open for reading: No such file or directory", "'pq.data'
// is the same file as 'cd.data', which this run reads"); it names the file first, and a
// read's message gives the line ("cd.data:3: ...").
//
// These are the library's one way to open without the fatal policy: the readers take
// the file they give. Reading returns already: read_record_with_message
// (record_reader.h), read_columns (column_reader.h) and read_table (table_reader.h)
// give the status and the same message. Writing records to memory rather than a file is
// append_record_text (record_writer.h).
//
// What stays process-wide under adopt_process_policies: a pending SIGTERM, SIGINT or
// SIGHUP ends the run in these calls as in the fatal ones (the signal decides the end
// over a failure), and once another thread has begun the end of the process, a call
// here waits for it as any call does (text_file.h).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "textrec/export.h"
#include "textrec/text_file.h"

namespace textrec {

// How an open, a write or a close went. On failure `error` is what to branch on, the
// errno the system gave (ENOENT, EACCES, EISDIR, ENOSPC, EPIPE, ...), or for a refusal of
// the library's own: EBADF for a file that is not open or is open for reading only,
// EBUSY for a file that is the same file as another this run reads or writes (the
// message names both), ENOMEM for a buffer that could not be had, EINVAL for a name
// holding a NUL; `message` is the line the fatal form prints. Both are empty (0, "")
// when it went well.
struct io_status {
  int error = 0;
  std::string message;
  [[nodiscard]] bool ok() const noexcept { return error == 0; }
};

// How an open went: the file open, or a file that is not open and why.
struct opened_file : io_status {
  text_file file;
};

// The opens of text_file.h, returning.
TEXTREC_API opened_file try_open_existing_read_only(std::string_view name);
TEXTREC_API opened_file try_open_or_create(std::string_view name, file_role role);
TEXTREC_API opened_file try_open_standard_input();

// Takes over a descriptor the caller opened (and closes it with the file, also when the
// call fails), named `name` in messages: read only as an input, written only as an
// output, from where it stands, and never cut nor opened again. On the list of open
// files and under the same-file rule like any other.
TEXTREC_API opened_file adopt_descriptor(int fd, std::string_view name, file_role role);

// An input holding a copy of `bytes`, read as a file named `name` is read (the same
// values, lines and messages).
TEXTREC_API opened_file open_memory(std::string_view bytes, std::string_view name);

// write_record, returning: a refused record is not written, and the file keeps whole
// records (text_file.h).
TEXTREC_API io_status try_write_record(text_file& file, std::span<const float> values);
TEXTREC_API io_status try_write_record(text_file& file, std::initializer_list<float> values);
TEXTREC_API io_status try_write_record(text_file& file, std::span<const double> values);
TEXTREC_API io_status try_write_record(text_file& file, std::initializer_list<double> values);

// close_text_file, returning: the file is closed either way.
TEXTREC_API io_status try_close(text_file& file);

// What the first record written to the file would be refused for now (it is open for
// reading only, or the same file as another open file), without writing or cutting
// anything; empty when a record may be written, and for a file already written.
TEXTREC_API io_status write_refusal(const text_file& file);

}  // namespace textrec
