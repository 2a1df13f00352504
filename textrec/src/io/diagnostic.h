// SPDX-License-Identifier: MIT
// Diagnostics on standard error, written without allocating.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "io/message_text.h"
#include "io/posix_io.h"

namespace textrec::detail {

// The caller's hook that clears its line on standard error (see fatal.h), or null.
extern void (*standard_error_clearer)() noexcept;

// Collects a diagnostic without allocating, so that it can still be written when
// memory has run out; a diagnostic longer than the buffer goes out in pieces. The
// caller's line on standard error, if any, is cleared first.
class diagnostic {
 public:
  diagnostic() {
    if (standard_error_clearer != nullptr) standard_error_clearer();
  }
  diagnostic(const diagnostic&) = delete;
  diagnostic& operator=(const diagnostic&) = delete;

  diagnostic& operator<<(std::string_view text) {
    while (!text.empty()) {
      if (used_ == sizeof text_) flush();
      const std::size_t part = std::min(text.size(), sizeof text_ - used_);
      std::memcpy(text_ + used_, text.data(), part);
      used_ += part;
      text.remove_prefix(part);
    }
    return *this;
  }
  // The text with its control characters escaped, without allocating.
  diagnostic& write_escaped(std::string_view text) {
    escape_each_character(text, [this](std::string_view part) { *this << part; });
    return *this;
  }
  diagnostic& operator<<(unsigned number) {
    char digits[16];
    std::size_t start = sizeof digits;
    do {
      digits[--start] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    return *this << std::string_view(digits + start, sizeof digits - start);
  }
  void flush() {
    (void)write_all(STDERR_FILENO, text_, used_);
    used_ = 0;
  }

 private:
  char text_[1024];
  std::size_t used_ = 0;
};

}  // namespace textrec::detail
