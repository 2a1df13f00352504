// SPDX-License-Identifier: MIT
// Reading a table of records into columns, many records a call.
//
// Every record has the same number of Real values, read exactly as read_record reads
// them one record at a time: the same values, the same lines, the same failures and
// messages. Some of the values are kept, each in a column of its own; the others need
// only have the form of a Real. A value that a record leaves unassigned (a null value,
// or one after a slash) is 0.
//
// A record of the common shape (on one line, its values separated by blanks alone,
// each made of the characters that can only stand inside a value) is converted in
// place in the file's input buffer; any other record is read by the free-format reader,
// from the same open file, after which the next record is again taken in place. Nothing
// is allocated per value, and a file of any kind (a FIFO, a pipe, a terminal) is read
// the same way, forward only.
//
// Failures are values: the call says where and why it stopped (read_columns), and the
// caller decides; read_columns_or_fail is the fatal policy on top.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <vector>

#include "textrec/export.h"
#include "textrec/text_file.h"

namespace textrec {

// The form of every record: how many values it has, and which of them each column keeps
// (indexes from 0 into the record; a value may be kept by several columns, or by none).
struct record_shape {
  std::size_t values = 1;
  std::span<const std::size_t> kept;
};

// Why a read of columns stopped.
enum class column_stop {
  room_full,       // every record slot given was filled; a next call goes on from there
  end_of_file,     // the file ended where a record would begin (or was past its end already)
  bad_value,       // a value without the form of a Real; the record is not stored, and a
                   // next call starts on the line after the value
  cut_short,       // the file ended inside a record, which is not stored
  value_too_long,  // a value longer than 1048576 characters, which no call passes over
  read_error,      // the system failed to read
  not_readable,    // the file is not open, or was opened for writing only
};

// Whether a read that stopped so may be followed by another that reads on: true for a
// full room and after a bad value.
[[nodiscard]] constexpr bool can_read_on(column_stop stop) noexcept {
  return stop == column_stop::room_full || stop == column_stop::bad_value;
}

// Where a record lay in its file, for callers that report on records.
struct record_place {
  std::int64_t first_line = 0;  // the line of its first value (or separator)
  bool more_values = false;     // its last line holds values after the record's last one,
                                // which no read takes (not after a slash, which ends the
                                // record on purpose)
};

// How a read of columns went.
struct column_read {
  std::size_t records = 0;  // records stored by this call
  column_stop stop = column_stop::room_full;
  std::int64_t line = 0;  // where it stopped: the line of the failing value, or
                          // the last line reached at the end; 0 for room_full
  std::size_t item = 0;   // the failing value of the record, from 1 (bad_value,
                          // cut_short, value_too_long); 0 otherwise
  std::string message;    // what read_record would report for a failure
                          // ("cd.data:3: bad real number 'O.5' in item 3 of the
                          // record"), or at the end for a record more ("cd.data:5:
                          // end of file before item 1 of the record"); empty for
                          // room_full
  int error = 0;          // the errno of a read_error, as io_status::error gives it
                          // (EIO, EISDIR, EAGAIN, ...); 0 for every other stop
  [[nodiscard]] bool failed() const noexcept {
    return stop != column_stop::room_full && stop != column_stop::end_of_file;
  }
};

// Reads up to `room` records from the read position: value shape.kept[c] of record r
// goes to columns[c][r], and, when `places` is not null, where the record lay to
// places[r]. Stops early at the end of the file or at a failure; the records before it
// are stored. Every column and `places` must have room for `room` records. A pending
// interruption (adopt_process_policies) is looked at between blocks of input and
// between records the free-format reader takes, and ends the run as any read does.
// Fatal only for a shape without values, a kept index past them, or columns that do not
// match the shape.
TEXTREC_API column_read read_columns(text_file& file, const record_shape& shape, std::span<float* const> columns,
                                     std::size_t room, record_place* places = nullptr,
                                     std::source_location where = std::source_location::current());
// The same into columns of doubles, each value read to the nearest double.
TEXTREC_API column_read read_columns(text_file& file, const record_shape& shape, std::span<double* const> columns,
                                     std::size_t room, record_place* places = nullptr,
                                     std::source_location where = std::source_location::current());

// read_columns on `threads` threads (1: read_columns itself, and no thread is started):
// stretches of whole lines are read ahead (some megabytes a thread) and cut at line
// feeds, and the plain lines of each piece are converted by a thread of its own. A
// record of any other shape, and everything from it to the end of the stretch read
// ahead, is read as read_columns reads it, so the records, places, stop, line and
// message are always read_columns' own. The threads start with every signal blocked
// and look at a pending interruption every few thousand lines; the calling thread then
// ends the run.
TEXTREC_API column_read read_columns_in_parallel(text_file& file, const record_shape& shape,
                                                 std::span<float* const> columns, std::size_t room, unsigned threads,
                                                 record_place* places = nullptr,
                                                 std::source_location where = std::source_location::current());
// The same into columns of doubles.
TEXTREC_API column_read read_columns_in_parallel(text_file& file, const record_shape& shape,
                                                 std::span<double* const> columns, std::size_t room, unsigned threads,
                                                 record_place* places = nullptr,
                                                 std::source_location where = std::source_location::current());

// Reads records to the end of the file, or `limit` of them (0: no limit), appending to
// the vectors (of float or double), one for each column and all of one length (and to
// `places` when not null). The result counts the records this call appended.
template <typename Real>
column_read read_columns_into(text_file& file, const record_shape& shape, std::span<std::vector<Real>> columns,
                              std::size_t limit = 0, std::vector<record_place>* places = nullptr,
                              std::source_location where = std::source_location::current()) {
  constexpr std::size_t chunk = 4096;
  std::vector<Real*> targets(columns.size());
  const std::size_t base = columns.empty() ? 0 : columns.front().size();
  const std::size_t base_places = places != nullptr ? places->size() : 0;
  std::size_t total = 0;
  for (;;) {
    const std::size_t room = limit == 0 ? chunk : std::min(chunk, limit - total);
    if (room == 0) return {total, column_stop::room_full, 0, 0, {}};
    for (std::size_t c = 0; c < columns.size(); ++c) {
      columns[c].resize(base + total + room);
      targets[c] = columns[c].data() + base + total;
    }
    if (places != nullptr) places->resize(base_places + total + room);
    column_read got = read_columns(file, shape, targets, room,
                                   places != nullptr ? places->data() + base_places + total : nullptr, where);
    total += got.records;
    for (std::vector<Real>& column : columns) column.resize(base + total);
    if (places != nullptr) places->resize(base_places + total);
    if (got.stop != column_stop::room_full) {
      got.records = total;
      return got;
    }
  }
}

// Ends the process as read_record does for the failure `got` of a read of `file`.
[[noreturn]] TEXTREC_API void fail_column_read(const text_file& file, const column_read& got,
                                               std::source_location where = std::source_location::current());

// The fatal policy: the records as read_columns_into reads them, every failure fatal
// with its message. Returns how many records were stored.
template <typename Real>
std::size_t read_columns_or_fail(text_file& file, const record_shape& shape, std::span<std::vector<Real>> columns,
                                 std::size_t limit = 0, std::source_location where = std::source_location::current()) {
  const column_read got = read_columns_into(file, shape, columns, limit, nullptr, where);
  if (got.failed()) fail_column_read(file, got, where);
  return got.records;
}

}  // namespace textrec
