// SPDX-License-Identifier: MIT
// The curve library: curves through tables of knots (the cubic spline under its end
// conditions and the shape-preserving cubics), evaluated with their derivatives and
// integrals. It never ends the process: what it cannot do it reports to its caller.
#pragma once

#include <new>
#include <source_location>
#include <string>
#include <utility>

#include "textrec/export.h"

namespace textrec {

// Memory the curve library could not have: the message names what it was for, and
// `where` the place that asked for it. A std::bad_alloc, so a caller that handles only
// those handles this one too.
class TEXTREC_API memory_shortage : public std::bad_alloc {
 public:
  memory_shortage(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {}
  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
  [[nodiscard]] const std::source_location& where() const noexcept { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

}  // namespace textrec
