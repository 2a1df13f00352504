// SPDX-License-Identifier: MIT
// How file names and offending text appear in diagnostics: shortened, control characters escaped.
#pragma once

#include <string>
#include <string_view>

namespace textrec::detail {

// Hands `put` the text piece by piece, every control character escaped (\n, \t, \r, \0,
// else \xHH), so that a diagnostic stays one line whatever a name or a value holds.
template <typename Put>
void escape_each_character(std::string_view text, Put&& put) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::size_t plain_from = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte != 0x7f) continue;
    put(text.substr(plain_from, at - plain_from));
    plain_from = at + 1;
    switch (byte) {
      case '\n':
        put("\\n");
        break;
      case '\t':
        put("\\t");
        break;
      case '\r':
        put("\\r");
        break;
      case '\0':
        put("\\0");
        break;
      default: {
        const char code[] = {'\\', 'x', hex_digits[byte >> 4], hex_digits[byte & 0xf]};
        put(std::string_view(code, sizeof code));
      }
    }
  }
  put(text.substr(plain_from));
}

// The text escaped as above.
std::string escaped(std::string_view text);

// The offending text of a value in quotes, escaped, and cut to its first 40 characters
// followed by "..." when longer.
std::string quoted_value(std::string_view text);

// A file as the message line names it before a colon ("cd.data", "standard output" for
// the process's standard output), and in quotes within a sentence ("'cd.data'").
std::string file_label(std::string_view name);
std::string quoted_file(std::string_view name);

}  // namespace textrec::detail
