// SPDX-License-Identifier: MIT
// How file names and offending text appear in diagnostics.
#include "io/message_text.h"

namespace textrec::detail {
namespace {

constexpr std::size_t longest_quoted_value = 40;

}  // namespace

std::string escaped(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  escape_each_character(text, [&shown](std::string_view part) { shown += part; });
  return shown;
}

namespace {

// The text escaped, between single quotes, `cut` before the closing one. Appended piece
// by piece: GCC 12 takes "'" + a temporary string for an overlapping copy of 2^63 bytes
// (a -Wrestrict warning in optimised builds, its bug 105651).
std::string in_quotes(std::string_view text, std::string_view cut = {}) {
  std::string quoted(1, '\'');
  quoted += escaped(text);
  quoted += cut;
  quoted += '\'';
  return quoted;
}

}  // namespace

std::string quoted_value(std::string_view text) {
  if (text.size() > longest_quoted_value) return in_quotes(text.substr(0, longest_quoted_value), "...");
  return in_quotes(text);
}

std::string file_label(std::string_view name) { return name.empty() ? "standard output" : escaped(name); }

std::string quoted_file(std::string_view name) { return name.empty() ? "standard output" : in_quotes(name); }

}  // namespace textrec::detail
