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

std::string quoted_value(std::string_view text) {
  if (text.size() > longest_quoted_value) return "'" + escaped(text.substr(0, longest_quoted_value)) + "...'";
  return "'" + escaped(text) + "'";
}

std::string file_label(std::string_view name) { return name.empty() ? "standard output" : escaped(name); }

std::string quoted_file(std::string_view name) { return name.empty() ? "standard output" : "'" + escaped(name) + "'"; }

}  // namespace textrec::detail
