// SPDX-License-Identifier: MIT
#include "curve_engine/real_text.h"

#include <algorithm>
#include <string_view>

#include "textrec/real_field.h"

namespace knotcurve {
namespace {

std::string unpadded(std::string_view field) {
  // In an all-blank field the search gives npos, which min cuts to the field's size, as
  // remove_prefix may not go past the end.
  field.remove_prefix(std::min(field.find_first_not_of(' '), field.size()));
  // For an emptied view npos + 1 wraps to 0, giving an empty string.
  return std::string(field.substr(0, field.find_last_not_of(' ') + 1));
}

}  // namespace

std::string real_text(float value) {
  char field[textrec::real_field_width];
  textrec::format_real_field(value, field);
  // The length is the array's, so no terminating zero is needed.
  return unpadded(std::string_view(field, sizeof field));
}

std::string real_text(double value) {
  char field[textrec::double_field_width];
  textrec::format_double_field(value, field);
  return unpadded(std::string_view(field, sizeof field));
}

}  // namespace knotcurve
