// SPDX-License-Identifier: MIT
// Writing records of Reals, and names built from a number.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "textrec/export.h"
#include "textrec/text_file.h"

namespace textrec {

// Writes one record: for each value a blank and its 16-character field
// (format_real_field), or for a double its 25-character one (format_double_field),
// then a line feed. Fatal on a file without write access.
TEXTREC_API void write_record(text_file& file, std::span<const float> values,
                              std::source_location where = std::source_location::current());
TEXTREC_API void write_record(text_file& file, std::initializer_list<float> values,
                              std::source_location where = std::source_location::current());
TEXTREC_API void write_record(text_file& file, std::span<const double> values,
                              std::source_location where = std::source_location::current());
TEXTREC_API void write_record(text_file& file, std::initializer_list<double> values,
                              std::source_location where = std::source_location::current());

// Appends the bytes write_record writes for the values to `text`: a record for memory,
// a buffer or a file the caller writes itself.
TEXTREC_API void append_record_text(std::span<const float> values, std::string& text);
TEXTREC_API void append_record_text(std::span<const double> values, std::string& text);

// Writes records formatted by append_record_text, each `record_length` bytes long (the
// whole of `text`): the file gets the bytes, and they are handed over, as write_record
// would give them and hand them over one record at a time.
TEXTREC_API void write_record_texts(text_file& file, std::string_view text, std::size_t record_length,
                                    std::source_location where = std::source_location::current());

// Writes one record to each file in turn, formatted once: every file gets the very
// bytes write_record would write. Every file is checked before any gets the record.
TEXTREC_API void write_record_to_each(std::span<text_file* const> files, std::span<const float> values,
                                      std::source_location where = std::source_location::current());
TEXTREC_API void write_record_to_each(std::initializer_list<text_file*> files, std::initializer_list<float> values,
                                      std::source_location where = std::source_location::current());
TEXTREC_API void write_record_to_each(std::span<text_file* const> files, std::span<const double> values,
                                      std::source_location where = std::source_location::current());
TEXTREC_API void write_record_to_each(std::initializer_list<text_file*> files, std::initializer_list<double> values,
                                      std::source_location where = std::source_location::current());

// The number in decimal (minus sign if negative, no leading zeros) followed by the
// suffix, padded with blanks to exactly capacity characters; fatal if it does not fit.
TEXTREC_API std::string numbered_name(std::int32_t number, std::string_view suffix, std::int32_t capacity,
                                      std::source_location where = std::source_location::current());

}  // namespace textrec
