// SPDX-License-Identifier: MIT
// A Real or a double in messages: as the records write it, without the field's padding.
#pragma once

#include <string>

namespace knotcurve {

// "1.50000000", "-2.50000000E+12", "NaN".
std::string real_text(float value);
// "1700000026.0000000", "2.5000000000000000E-005".
std::string real_text(double value);

}  // namespace knotcurve
