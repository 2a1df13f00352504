// The command line both tools share: --help, --version and, for knotcurve,
// --knot-intervals. It is parsed in full before the tool opens any file, so a
// mistyped argument leaves the working directory untouched.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cli {

inline constexpr int usage_exit_status = 2;

struct tool_description {
  std::string_view name;          // "knotcurve"
  std::string_view help;          // the text --help prints, ending with a line feed
  bool takes_knot_intervals;      // whether --knot-intervals=N is accepted
  std::int32_t default_intervals;  // the count when --knot-intervals is not given
};

enum class action { run, help, version, usage_error };

struct command {
  action what = action::run;
  std::int32_t knot_intervals = 0;  // meaningful for action::run
  std::string text;                 // what --help or --version prints, or the one-line usage error
};

// A knot interval count: a whole number from 1 to 2147483647, digits only (no sign,
// no blanks, nothing after them).
std::optional<std::int32_t> parse_interval_count(std::string_view text);

// The command for the arguments after the program name. The first bad argument is a
// usage error even after --help or --version; otherwise --help wins over --version,
// and the last --knot-intervals counts.
command parse_command_line(const tool_description& tool, std::span<const char* const> arguments);

// The arguments of main after the program name (none when argc is 0).
std::span<const char* const> arguments_after_name(int argc, const char* const* argv);

// Prints what `parsed` asks for (help or version on standard output, a usage error on
// standard error) and returns the exit status: 0, or usage_exit_status (also when the
// help or version cannot be written, which standard error then says).
int finish_without_running(const tool_description& tool, const command& parsed);

// "knotcurve 1.0.0" and the project it comes from.
std::string version_text(std::string_view tool_name);

}  // namespace cli
