// SPDX-License-Identifier: MIT
// The library's own way into a text_file handle, closed to its users.
#pragma once

#include <memory>
#include <utility>

#include "io/open_file.h"
#include "textrec/text_file.h"

namespace textrec::detail {

struct text_file_access {
  static open_file* file(const text_file& handle) noexcept { return handle.file_.get(); }
  static text_file handle(std::unique_ptr<open_file> file) noexcept { return text_file(std::move(file)); }
  static standard_output_channel* channel_handle(std::unique_ptr<open_file> file) {
    return new standard_output_channel(std::move(file));
  }
};

// The open file behind a handle; null for a default-constructed or moved-from one.
inline open_file* file_of(const text_file& handle) noexcept { return text_file_access::file(handle); }

}  // namespace textrec::detail
