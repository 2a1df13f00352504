// SPDX-License-Identifier: MIT
#include "curve_engine/real_text.h"

#include <algorithm>
#include <string_view>

#include "textrec/real_field.h"

namespace knotcurve {

// Formats into a fixed-width field and cuts the blanks at both ends; an all-blank field gives an
// empty string, since npos + 1 wraps to 0.
std::string real_text(float value) {
  char field[textrec::real_field_width];
  textrec::format_real_field(value, field);
  std::string_view text(field, sizeof field);
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

}  // namespace knotcurve
