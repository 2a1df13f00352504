// SPDX-License-Identifier: MIT
// The words that stand for a real: Inf, Infinity and NaN.
#include "number/special_words.h"

#include <cstddef>
#include <limits>

namespace textrec::detail {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is folded to lower case, so word must already be lower case or nothing containing
// letters matches.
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
  // The empty test comes first because front() and back() need a character. What lies between the
  // parentheses is not examined: "nan()" and "NaN(x y)" pass, "nanx" and "nan(1" do not.
  return rest.empty() || (rest.front() == '(' && rest.back() == ')' && rest.size() >= 2);
}

}  // namespace

// The sign arrives only through negative; a word still carrying it, such as "-inf", matches
// nothing.
template <class real>
bool read_special_word(std::string_view word, bool negative, real& value) {
  if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
    value = negative ? -std::numeric_limits<real>::infinity() : std::numeric_limits<real>::infinity();
    return true;
  }
  if (is_nan_word(word)) {
    value = std::numeric_limits<real>::quiet_NaN();
    return true;
  }
  return false;
}

// The template body is visible only here, so other sources link against these two instantiations.
template bool read_special_word<float>(std::string_view, bool, float&);
template bool read_special_word<double>(std::string_view, bool, double&);

}  // namespace textrec::detail
