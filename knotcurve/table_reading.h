// SPDX-License-Identifier: MIT
// The knots and abscissae of a run, read through the library's bulk read of columns into
// the tool's columns of Reals. The run, --check and the notice on a terminal all read
// them here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "curve_engine/real_block.h"
#include "textrec/column_reader.h"
#include "textrec/text_file.h"

namespace knotcurve {

// A knot record: abscissa, a number read and not used, ordinate.
inline constexpr std::size_t knot_kept_values[] = {0, 2};
inline constexpr textrec::record_shape knot_shape{3, knot_kept_values};
// An abscissa record: one number.
inline constexpr std::size_t abscissa_kept_values[] = {0};
inline constexpr textrec::record_shape abscissa_shape{1, abscissa_kept_values};
// A record of knots counted and not kept.
inline constexpr textrec::record_shape counted_knot_shape{3, {}};

// Reads records of `shape` from the read position to the end of the file or to `limit`
// records (0: no limit), appending the kept values to `columns` and, when `places` is
// not null, where each record lay. Stops at the first failure, as read_columns does,
// and reads as read_columns_in_parallel on `threads` threads (1: none).
textrec::column_read read_record_columns(textrec::text_file& file, const textrec::record_shape& shape,
                                         std::span<real_column<float>* const> columns, std::size_t limit,
                                         std::vector<textrec::record_place>* places = nullptr, unsigned threads = 1);

// The knot records after the read position: how many (one a bad value or the end cuts
// short counted too), and the line of the first.
struct unread_knots {
  std::int64_t count = 0;
  std::int64_t first_line = 0;
};
unread_knots count_remaining_knots(textrec::text_file& file);

}  // namespace knotcurve
