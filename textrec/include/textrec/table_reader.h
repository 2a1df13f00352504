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
// Failures are values: the result says on which line the reading stopped and why, in
// the library's words ("cd.data:3: bad real number 'O.5' in column 2").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textrec/export.h"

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
};

struct table_read {
  table_stop stop = table_stop::complete;
  std::int64_t line = 0;  // the line where the reading stopped (0 for complete or cannot_read)
  std::string message;    // what went wrong, beginning with the file's name; empty when complete
  int system_error = 0;   // the errno of cannot_read
  [[nodiscard]] bool failed() const noexcept { return stop != table_stop::complete; }
};

// Reads the table in `text`; `name` is the file's name in messages. The rows read before
// a failure are appended to `out` (its `columns` set to the width of a row), which
// should be empty or hold rows of that width.
TEXTREC_API table_read read_table(std::string_view text, std::string_view name, const table_options& options,
                                  table& out);
TEXTREC_API table_read read_table(std::string_view text, std::string_view name, const table_options& options,
                                  double_table& out);

// Reads the named file whole and then its table; a file that cannot be opened or read
// is a failure of its own ("cd.data: cannot open for reading: No such file or
// directory"), never the end of the process.
TEXTREC_API table_read read_table_file(std::string_view name, const table_options& options, table& out);
TEXTREC_API table_read read_table_file(std::string_view name, const table_options& options, double_table& out);

}  // namespace textrec
