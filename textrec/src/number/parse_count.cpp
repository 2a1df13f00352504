// SPDX-License-Identifier: MIT
// The conversion of a Count's value.
#include "textrec/number_parse.h"

#include <cstdint>
#include <string_view>

#include "number/eight_digits.h"

namespace textrec {

// Accepts one optional sign, then digits alone; value is written only when the result is ok.
parse_result parse_count(std::string_view text, std::int32_t& value) noexcept {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return parse_result::bad_form;
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  bool overflow = false;
  for (char c : text) {
    if (!detail::is_digit(c)) return parse_result::bad_form;
    // Stopping the sum past the limit keeps it within 64 bits at any length, while the loop runs
    // on so a later non-digit still gives bad_form.
    if (!overflow) {
      magnitude = magnitude * 10 + (c - '0');
      overflow = magnitude > limit;
    }
  }
  // 2^31 fits only with a minus: -2147483648 is ok, 2147483648 is out_of_range.
  if (overflow || (!negative && magnitude == limit)) return parse_result::out_of_range;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return parse_result::ok;
}

}  // namespace textrec
