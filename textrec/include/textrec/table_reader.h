// SPDX-License-Identifier: MIT
// Tables as people keep them: one record a line, some of its columns chosen, header and
// comment lines passed over; the values of the chosen columns are read as the record
// format reads values.
//
// A line's values are separated as in a record: blanks (space, tab, carriage return),
// or a comma or semicolon with optional blanks around it; a comma or semicolon opening
// or closing the line, or following another, gives a null value, r*v stands for r copies of v, r*
// for r null values, and a slash ends the line's values. A null value, and a chosen
// column past a slash, is 0. Only the chosen columns need the form of a Real, so the
// others may hold text (a date, a sample's name). Lines of blanks alone are passed over.
// Every line of values holds as many as the first, and on a line whose values are
// separated by blanks a comma between two digits is refused as a decimal comma: either
// would otherwise split a value in two without a word.
//
// A table is read from an open text_file, from its read position on, through the same
// input buffer and value rules as its records: a FIFO, a pipe or standard input is read
// forward once, and no name is opened again. A caller that must not be ended opens the
// file with the forms of record_io.h. Failures are values: the result says on
// which line the reading stopped and why, in the library's words ("cd.data:3: bad real
// number 'O.5' in column 2").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textrec/export.h"
#include "textrec/text_file.h"

namespace textrec {

struct table_options {
  // The columns to keep, from 1, in the order wanted (one may come twice); empty: every
  // value of each line, as many as the first line of values holds.
  std::vector<std::size_t> columns{};
  std::size_t skip_lines = 0;  // lines passed over first (headers), whatever they hold
  // A line whose first character after blanks is one of these is a comment.
  std::string comments{};
  std::size_t row_limit = 0;  // stop after this many rows; 0: read to the end
};

// The rows read, row after row; lines[r] is the line row r came from (from 1). The
// values are Reals, or doubles (each read to the nearest double).
template <class real>
struct basic_table {
  std::size_t columns = 0;
  std::vector<real> values;
  std::vector<std::int64_t> lines;
  // How many values each line holds, as the first line of values (line_values_line)
  // fixed it; 0 before it. A read that goes on into the same table keeps to it.
  std::size_t line_values = 0;
  std::int64_t line_values_line = 0;
  [[nodiscard]] std::size_t rows() const noexcept { return lines.size(); }
};
using table = basic_table<float>;
using double_table = basic_table<double>;

enum class table_stop {
  complete,        // every line read, or row_limit rows
  cannot_read,     // the file could not be opened or read
  bad_value,       // a chosen column without the form of a Real
  missing_column,  // a line without a chosen column (and no slash before it)
  ragged,          // a line holding more or fewer values than the first line of values
  line_too_long,   // a line longer than 1048576 characters, which no read passes over
};

// Whether a read that stopped so may be followed by another of the same file, which
// reads on from the line after the failing one.
[[nodiscard]] constexpr bool can_read_on(table_stop stop) noexcept {
  return stop == table_stop::bad_value || stop == table_stop::missing_column || stop == table_stop::ragged;
}

struct table_read {
  table_stop stop = table_stop::complete;
  std::int64_t line = 0;  // the line where the reading stopped (0 for complete or a failed open)
  std::string message;    // what went wrong, beginning with the file's name; empty when complete
  int system_error = 0;   // the errno of cannot_read (an open's, as io_status::error gives it)
  [[nodiscard]] bool failed() const noexcept { return stop != table_stop::complete; }
};

// Reads the table from the read position of `file` to its end (or row_limit rows),
// appending the rows to `out` (see below); after a failure that can_read_on, another
// call goes on from the next line, keeping to the width `out` holds.
TEXTREC_API table_read read_table(text_file& file, const table_options& options, table& out);
TEXTREC_API table_read read_table(text_file& file, const table_options& options, double_table& out);

// Reads the table in `text`, opened as open_memory(text, name) opens it (record_io.h);
// `name` is the file's name in messages. The rows read before a failure are appended to
// `out` (its `columns` set to the width of a row), which should be empty or hold rows of
// that width.
TEXTREC_API table_read read_table(std::string_view text, std::string_view name, const table_options& options,
                                  table& out);
TEXTREC_API table_read read_table(std::string_view text, std::string_view name, const table_options& options,
                                  double_table& out);

// Opens the named file as try_open_existing_read_only does (record_io.h) and reads its
// table; a file that cannot be opened is table_stop::cannot_read with that open's
// message and errno ("cd.data: cannot open for reading: No such file or directory"),
// never the end of the process.
TEXTREC_API table_read read_table_file(std::string_view name, const table_options& options, table& out);
TEXTREC_API table_read read_table_file(std::string_view name, const table_options& options, double_table& out);

}  // namespace textrec
