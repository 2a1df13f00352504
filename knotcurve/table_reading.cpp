// SPDX-License-Identifier: MIT
#include "knotcurve/table_reading.h"

#include <algorithm>
#include <array>

#include "textrec/fatal.h"

namespace knotcurve {

textrec::column_read read_record_columns(textrec::text_file& file, const textrec::record_shape& shape,
                                         std::span<real_column<float>* const> columns, std::size_t limit,
                                         std::vector<textrec::record_place>* places, unsigned threads) {
  // Read straight into the columns, a chunk at a time: they grow by doubling, so a
  // table read to its end costs time linear in its length. Threads need chunks that
  // hold many of their stretches of input: a stretch that would pass a chunk's end is
  // parsed again by one thread. The room not filled is address space, not memory.
  const std::size_t chunk = threads > 1 ? std::size_t{1} << 23U : 4096;
  constexpr std::size_t most_columns = 4;
  if (columns.size() > most_columns) textrec::fatal_failure("a table of more than four columns");
  std::array<float*, most_columns> targets{};
  std::size_t total = 0;
  for (;;) {
    const std::size_t room = limit == 0 ? chunk : std::min(chunk, limit - total);
    if (room == 0) return {total, textrec::column_stop::room_full, 0, 0, {}};
    for (std::size_t c = 0; c < columns.size(); ++c) targets[c] = columns[c]->room(room);
    const std::size_t placed = places != nullptr ? places->size() : 0;
    if (places != nullptr) places->resize(placed + room);
    textrec::column_read got =
        textrec::read_columns_in_parallel(file, shape, std::span<float* const>(targets.data(), columns.size()), room,
                                          threads, places != nullptr ? places->data() + placed : nullptr);
    for (real_column<float>* column : columns) column->commit(got.records);
    if (places != nullptr) places->resize(placed + got.records);
    total += got.records;
    if (got.stop != textrec::column_stop::room_full) {
      got.records = total;
      return got;
    }
  }
}

unread_knots count_remaining_knots(textrec::text_file& file) {
  unread_knots rest;
  for (;;) {
    // The first record alone with its place, the others counted.
    const bool first = rest.count == 0;
    std::vector<textrec::record_place> places;
    const textrec::column_read got =
        read_record_columns(file, counted_knot_shape, {}, first ? 1 : 0, first ? &places : nullptr);
    if (first && !places.empty()) rest.first_line = places.front().first_line;
    rest.count += static_cast<std::int64_t>(got.records);
    if (got.stop == textrec::column_stop::room_full) continue;
    if (got.stop == textrec::column_stop::end_of_file || got.stop == textrec::column_stop::read_error ||
        got.stop == textrec::column_stop::not_readable) {
      return rest;
    }
    // A record that fails is a knot all the same.
    if (rest.count++ == 0) rest.first_line = got.line;
    if (!textrec::can_read_on(got.stop)) return rest;
  }
}

}  // namespace knotcurve
