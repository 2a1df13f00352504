// SPDX-License-Identifier: MIT
#include "record_round_trip.h"

#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "textrec/textrec.h"

void record_round_trip(const char* name, const float* written, float* read, int count) {
  // A negative count would turn into a huge size here, so callers pass zero or more.
  const auto size = static_cast<std::size_t>(count);
  textrec::text_file out = textrec::open_or_create(name);
  textrec::write_record(out, std::span<const float>(written, size));
  // Closing comes before the reopening by name because a written record can still be pending in
  // the buffer.
  textrec::close_text_file(out);

  // Each item is built from an element of `read` itself; read_record gets only the items, so the
  // caller's array is filled through them.
  std::vector<textrec::record_item> items(read, read + size);
  textrec::text_file in = textrec::open_existing_read_only(name);
  textrec::read_record(in, items);
  textrec::close_text_file(in);
}

bool missing_file_is_a_value(const char* name) {
  const textrec::opened_file missing = textrec::try_open_existing_read_only(name);
  return !missing.ok() && !missing.file.is_open() && missing.error == ENOENT &&
         missing.message == std::string(name) + ": cannot open for reading: No such file or directory";
}
