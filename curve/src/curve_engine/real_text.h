// SPDX-License-Identifier: MIT
// A Real in messages: as the records write it, without the field's padding.
#pragma once

#include <string>

namespace knotcurve {

// "1.50000000", "-2.50000000E+12", "NaN".
std::string real_text(float value);

}  // namespace knotcurve
