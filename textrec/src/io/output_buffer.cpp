// SPDX-License-Identifier: MIT
// The output buffer's growth.
#include "io/output_buffer.h"

#include <algorithm>

#include "textrec/text_file.h"

namespace textrec::detail {

bool output_buffer::grow(std::size_t bytes) {
  // The content stays below output_buffer_size between records, so one growth to
  // this size lasts as long as no longer record comes.
  const std::size_t capacity = std::max(size_, output_buffer_size) + bytes;
  if (!data_.reallocate(capacity)) return false;
  capacity_ = capacity;
  return true;
}

}  // namespace textrec::detail
