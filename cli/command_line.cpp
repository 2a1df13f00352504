// SPDX-License-Identifier: MIT
#include "cli/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "textrec/fatal.h"

namespace cli {
namespace {

// The options every tool has, listed after its own.
constexpr option common_options[] = {
    {"directory", 'C', "DIR", "run as if started in DIR, a later -C relative to it"},
    {"help", '\0', "", "print this help and exit"},
    {"version", '\0', "", "print the version and exit"},
};

// The text carries its own line feed, so settle can print it as it stands. For a tool named
// "tool", the complaint "unknown argument '-x'" becomes "tool: unknown argument '-x'; see 'tool
// --help'".
std::string usage_error(const tool_description& tool, std::string_view complaint) {
  std::string text(tool.name);
  text += ": ";
  text += complaint;
  text += "; see '";
  text += tool.name;
  text += " --help'\n";
  return text;
}

std::string quoted(std::string_view text) {
  std::string result(1, '\'');
  return result.append(text).append(1, '\'');
}

// The tool's row for a long or a short name, its own rows before the common ones.
template <typename matches>
const option* find_option(const tool_description& tool, const matches& match) {
  for (const std::span<const option> table : {tool.options, std::span<const option>(common_options)}) {
    const auto found = std::find_if(table.begin(), table.end(), match);
    // The pointer leads into the tool's own table or common_options, and parse_command_line stores
    // the row's long_name as a view. The tool's option table must therefore outlive the parsed
    // command.
    if (found != table.end()) return &*found;
  }
  return nullptr;
}

std::string spelled(const option& row) { return "--" + std::string(row.long_name); }

// "  -C, --directory=DIR" or "      --help": the left column of a row's help.
std::string help_label(const option& row) {
  // Six blanks stand in for "  -C, ", which is six characters too, so the long names line up.
  std::string label = row.short_name != '\0' ? std::string("  -") + row.short_name + ", " : std::string(6, ' ');
  label += spelled(row);
  if (!row.value_name.empty()) label.append(1, '=').append(row.value_name);
  return label;
}

// The width --help fills the option column to, as a terminal of 80 columns shows it whole.
constexpr std::size_t help_width = 79;

// `text` in lines of at most `width` characters, broken between words (a longer word
// stands alone); a line feed in it starts a new line.
std::vector<std::string> filled(std::string_view text, std::size_t width) {
  // Starting with one empty line means even an empty help yields a line, and help_text then still
  // ends that row with a line feed.
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\n') {
      lines.emplace_back();
      ++at;
      continue;
    }
    // Blanks are dropped here and put back singly between words, so runs of them shrink to one and
    // none lead a line.
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    const std::string_view word = text.substr(at, end - at);
    std::string& line = lines.back();
    // The 1 is the blank before the word. At width 5, "ab cde f" gives "ab" and "cde f": 2 + 1 + 3
    // is too long, 3 + 1 + 1 just fits. An empty line takes a word of any length. After
    // emplace_back the reference `line` may dangle, hence lines.back() below.
    if (!line.empty() && line.size() + 1 + word.size() > width) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
    at = end;
  }
  return lines;
}

std::string help_text(const tool_description& tool) {
  std::vector<const option*> rows;
  for (const option& row : tool.options) rows.push_back(&row);
  for (const option& row : common_options) rows.push_back(&row);
  // The longest label sets the column, with two blanks after it. If that is "  -C,
  // --directory=DIR", 21 characters, the help starts after 23 and has 79 - 23 = 56 to fill.
  std::size_t width = 0;
  for (const option* row : rows) width = std::max(width, help_label(*row).size());
  const std::string indent(width + 2, ' ');

  std::string text = "Usage: " + std::string(tool.name) + " " + std::string(tool.synopsis) + "\n\n";
  text.append(tool.description).append("\nOptions:\n");
  for (const option* row : rows) {
    std::string label = help_label(*row);
    label.resize(width + 2, ' ');
    text += label;
    // Each further line of the help starts under the first.
    const std::vector<std::string> lines = filled(row->help, help_width - indent.size());
    for (std::size_t i = 0; i < lines.size(); ++i) text.append(i == 0 ? "" : indent).append(lines[i]).append("\n");
  }
  return text.append("\n").append(tool.epilogue);
}

}  // namespace

bool command::has(std::string_view long_name) const {
  return std::any_of(given.begin(), given.end(), [&](const given_option& g) { return g.long_name == long_name; });
}

// Searches from the back, so a later occurrence overrides an earlier one. The view points into
// `given` and is good only while the command lives and that list is unchanged.
std::optional<std::string_view> command::value(std::string_view long_name) const {
  const auto last =
      std::find_if(given.rbegin(), given.rend(), [&](const given_option& g) { return g.long_name == long_name; });
  if (last == given.rend()) return std::nullopt;
  return last->value;
}

std::vector<std::string_view> command::values(std::string_view long_name) const {
  std::vector<std::string_view> found;
  for (const given_option& g : given) {
    if (g.long_name == long_name) found.push_back(g.value);
  }
  return found;
}

// Each argument is resolved to a table row and, where the row wants one, a value, then appended to
// `given`. The first bad argument returns at once. Help, version and the conflict check wait until
// the loop has seen all arguments, which is why an error after --help still wins.
command parse_command_line(const tool_description& tool, std::span<const char* const> arguments) {
  command parsed;
  // Clearing `given` keeps options accepted before the error from reaching the caller.
  const auto fail = [&](std::string_view complaint) {
    parsed.what = action::usage_error;
    parsed.text = usage_error(tool, complaint);
    parsed.given.clear();
    return parsed;
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // After "--" even "--help" is an operand, and "-" is one by convention; saying
    // "unknown" of those would send the user looking for a misspelt option.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      return fail("extra operand " + quoted(argument) + " (" + std::string(tool.name) + " takes none)");
    }
    // This comes after the operand test, so a second "--" is refused as an operand.
    if (argument == "--") {
      options_ended = true;
      continue;
    }

    const option* row = nullptr;
    std::optional<std::string_view> attached;  // a value in the same argument
    std::string as_given;                      // the option as the user wrote it, for messages
    if (argument.starts_with("--")) {
      const std::string_view body = argument.substr(2);
      const std::size_t equals = body.find('=');
      // Without '=' the position is npos and substr takes the whole body. The first '=' splits, so
      // "--name=a=b" has the value "a=b". `attached` tells "--name=" (an empty value) from
      // "--name" (look in the next argument).
      const std::string_view name = body.substr(0, equals);
      row = find_option(tool, [&](const option& o) { return o.long_name == name; });
      if (equals != std::string_view::npos) attached = body.substr(equals + 1);
      as_given = "--" + std::string(name);
    } else {
      // Short flags may be grouped ("-xy"); the first short option with a value takes
      // the rest of the argument as it.
      for (std::size_t at = 1; at < argument.size(); ++at) {
        row = find_option(tool, [&](const option& o) { return o.short_name != '\0' && o.short_name == argument[at]; });
        as_given = std::string("-") + argument[at];
        // In "-qn7", q is a flag and is recorded, then n wants a value and takes "7". In "-qn"
        // nothing is left, so `attached` stays unset and the next argument is used.
        if (row == nullptr || !row->value_name.empty()) {
          if (at + 1 < argument.size()) attached = argument.substr(at + 1);
          break;
        }
        parsed.given.push_back({row->long_name, {}});
      }
      // A group that ends on a flag has been recorded in full by the loop above; going on would
      // add its last flag twice.
      if (row != nullptr && row->value_name.empty()) continue;
    }
    if (row == nullptr) return fail("unknown argument " + quoted(argument));

    if (row->value_name.empty()) {
      // Short flags have left by now, so this concerns long ones. Even the empty value of
      // "--quiet=" is refused.
      if (attached) return fail("option " + quoted(as_given) + " takes no value");
      parsed.given.push_back({row->long_name, {}});
      continue;
    }
    std::string_view value;
    if (attached) {
      value = *attached;
    } else if (i + 1 < arguments.size()) {
      // The next argument is consumed whatever it looks like, so "--name --count" names a file
      // "--count". Advancing i keeps it from being read again as an option.
      value = arguments[++i];
    } else {
      return fail("option " + quoted(as_given) + " needs a value (" + std::string(row->value_name) + ")");
    }
    if (row->check != nullptr) {
      const std::string complaint = row->check(value);
      if (!complaint.empty()) return fail("bad value " + quoted(value) + " for " + quoted(as_given) + ": " + complaint);
    }
    parsed.given.push_back({row->long_name, std::string(value)});
  }
  if (parsed.has("help")) {
    parsed.what = action::help;
    parsed.text = help_text(tool);
  } else if (parsed.has("version")) {
    parsed.what = action::version;
    parsed.text = version_text(tool.name);
  } else if (tool.conflict != nullptr) {
    if (const std::string complaint = tool.conflict(parsed); !complaint.empty()) return fail(complaint);
  }
  return parsed;
}

std::span<const char* const> arguments_after_name(int argc, const char* const* argv) {
  // With argc 0 the subtraction below would give -1, which as a size_t is a huge length.
  if (argc < 1) return {};
  return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

std::optional<int> settle(const tool_description& tool, const command& parsed) {
  if (parsed.what == action::run) {
    for (const std::string_view directory : parsed.values("directory")) {
      // Entering the directories one by one lets the system resolve each relative to the last. The
      // string copy supplies the terminating null that a string_view does not promise.
      if (::chdir(std::string(directory).c_str()) == 0) continue;
      // Saved first, since building the message may change errno.
      const int error = errno;
      std::fputs(
          usage_error(tool, "cannot run in directory " + quoted(directory) + ": " + std::strerror(error)).c_str(),
          stderr);
      return usage_exit_status;
    }
    textrec::set_run_directory(run_directory(parsed));
    return std::nullopt;
  }
  const bool failed = parsed.what == action::usage_error;
  std::FILE* const stream = failed ? stderr : stdout;
  // Standard output may be buffered, so a full device can show up only at the flush; fputs alone
  // would report success.
  const bool written = std::fputs(parsed.text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
  if (failed) return usage_exit_status;
  // "--help > /dev/full" must not claim success, and says why.
  if (written) return 0;
  const int error = errno;
  std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n", static_cast<int>(tool.name.size()),
               tool.name.data(), std::strerror(error));
  return usage_exit_status;
}

std::string run_directory(const command& parsed) {
  std::string joined;
  for (const std::string_view directory : parsed.values("directory")) {
    // Without the empty test, a first "runs" would turn into "/runs". The result is joined text,
    // not a resolved path: "runs", "a" and "." give "runs/a/.".
    if (directory.starts_with('/') || joined.empty()) {
      joined = directory;
    } else {
      if (!joined.ends_with('/')) joined += '/';
      joined += directory;
    }
  }
  return joined;
}

std::string check_command(std::string_view tool_name, const command& parsed) {
  const std::string directory = run_directory(parsed);
  std::string text(tool_name);
  if (!directory.empty()) {
    text += " -C '";
    // Inside single quotes a shell takes everything literally but the quote itself, so that is the
    // one character rewritten.
    for (const char c : directory) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += "'";
  }
  return text + " --check";
}

std::string version_text(std::string_view tool_name) {
  // The macro must be a string literal, as it is joined to its neighbours at compile time.
  return std::string(tool_name) + " (textrec tools) " TEXTREC_TOOLS_VERSION
                                  "\n"
                                  "Copyright (C) 2026 the textrec tools authors\n"
                                  "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                  "This is free software: you are free to change and redistribute it.\n"
                                  "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::optional<std::int32_t> parse_positive_count(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // `value` is at most 2147483647 here, so the product and digit stay below 21474836480. Leading
    // zeros leave it at 0, however many there are.
    value = value * 10 + (c - '0');
    // Stop before the 64-bit value could overflow on a long run of digits.
    if (value > INT32_MAX) return std::nullopt;
  }
  // Catches "0" and longer runs of zeros.
  if (value < 1) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string check_positive_count(std::string_view text) {
  return parse_positive_count(text) ? std::string() : "it must be a whole number from 1 to 2147483647";
}

}  // namespace cli
