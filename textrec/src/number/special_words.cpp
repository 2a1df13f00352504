// SPDX-License-Identifier: MIT
// The words that stand for a Real: Inf, Infinity and NaN.
#include "number/special_words.h"

#include <cstddef>
#include <limits>

namespace textrec::detail {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

bool is_nan_word(std::string_view text) {
  if (text.size() < 3 || !equals_ignoring_case(text.substr(0, 3), "nan")) return false;
  const std::string_view rest = text.substr(3);
  return rest.empty() || (rest.front() == '(' && rest.back() == ')' && rest.size() >= 2);
}

}  // namespace

bool read_special_word(std::string_view word, bool negative, float& value) {
  if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
    value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return true;
  }
  if (is_nan_word(word)) {
    value = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  return false;
}

}  // namespace textrec::detail
