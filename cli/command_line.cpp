#include "cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {
namespace {

constexpr std::string_view intervals_option = "--knot-intervals";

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

}  // namespace

std::optional<std::int32_t> parse_interval_count(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Stop before the 64-bit value could overflow on a long run of digits.
    if (value > INT32_MAX) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

command parse_command_line(const tool_description& tool, std::span<const char* const> arguments) {
  command parsed;
  parsed.knot_intervals = tool.default_intervals;
  bool help = false;
  bool version = false;
  const auto fail = [&](std::string_view complaint) {
    parsed.what = action::usage_error;
    parsed.text = usage_error(tool, complaint);
    return parsed;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (tool.takes_knot_intervals && argument.starts_with(intervals_option) &&
               (argument.size() == intervals_option.size() || argument[intervals_option.size()] == '=')) {
      std::string_view value;
      if (argument.size() > intervals_option.size()) {
        value = argument.substr(intervals_option.size() + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        return fail("option " + quoted(intervals_option) + " needs a count");
      }
      const std::optional<std::int32_t> count = parse_interval_count(value);
      if (!count) {
        return fail("bad count " + quoted(value) + " for " + quoted(intervals_option) +
                    ": it must be a whole number from 1 to 2147483647");
      }
      parsed.knot_intervals = *count;
    } else {
      return fail("unknown argument " + quoted(argument));
    }
  }
  if (help) {
    parsed.what = action::help;
    parsed.text = std::string(tool.help);
  } else if (version) {
    parsed.what = action::version;
    parsed.text = version_text(tool.name);
  }
  return parsed;
}

std::span<const char* const> arguments_after_name(int argc, const char* const* argv) {
  if (argc < 1) return {};
  return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

int finish_without_running(const tool_description& tool, const command& parsed) {
  const bool failed = parsed.what == action::usage_error;
  std::FILE* const stream = failed ? stderr : stdout;
  const bool written = std::fputs(parsed.text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
  if (failed) return usage_exit_status;
  // "--help > /dev/full" must not claim success, and says why.
  if (written) return 0;
  const int error = errno;
  std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n", static_cast<int>(tool.name.size()),
               tool.name.data(), std::strerror(error));
  return usage_exit_status;
}

std::string version_text(std::string_view tool_name) {
  return std::string(tool_name) + " " TEXTREC_TOOLS_VERSION " (textrec tools)\n";
}

}  // namespace cli
