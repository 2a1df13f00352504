// SPDX-License-Identifier: MIT
// The command line both tools share: a table of options per tool, the common options
// (-C/--directory, --help, --version) and the conventions around them. Everything is
// parsed before the tool opens any file, so a mistyped argument leaves the working
// directory untouched.
//
// Forms accepted: --name, --name=VALUE and --name VALUE for an option that takes a
// value; -x, -xVALUE and -x VALUE for its short name; "--" ends the options. Long names
// are matched whole (no abbreviations, so that a later option never makes an old
// script ambiguous). The tools take no operands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

inline constexpr int usage_exit_status = 2;

// A value's complaint: empty when the value is acceptable, otherwise what it must be
// ("it must be a whole number from 1 to 2147483647").
using value_check = std::string (*)(std::string_view value);

// One row of an option table.
struct option {
  std::string_view long_name;   // "knot-intervals", without the dashes
  char short_name = '\0';       // 'C', or '\0' for none
  std::string_view value_name;  // "N" for an option that takes a value, empty for a flag
  std::string_view help;        // its help, which --help fills into lines ('\n' forces a break)
  value_check check = nullptr;  // for an option with a value; null accepts any value
};

struct command;

// What is wrong with options that are each valid but contradict each other ("--samples
// and --grid place the samples, and --at evaluates at its abscissae instead"), or empty.
using options_conflict = std::string (*)(const command& given);

struct tool_description {
  std::string_view name;                // "knotcurve"
  std::string_view synopsis;            // what follows "Usage: knotcurve " ("[OPTION]...")
  std::string_view description;         // the paragraph after the usage line, ending with '\n'
  std::span<const option> options;      // the tool's own options, in the order --help lists them
  std::string_view epilogue;            // the text after the options (exit status, see also), ending with '\n'
  options_conflict conflict = nullptr;  // null: no options contradict each other
};

enum class action { run, help, version, usage_error };

// One option as given, in command-line order.
struct given_option {
  std::string_view long_name;
  std::string value;  // empty for a flag
};

struct command {
  action what = action::run;
  std::string text;  // what --help or --version prints, or the one-line usage error
  std::vector<given_option> given;

  // Whether the option (by long name) was given at all.
  [[nodiscard]] bool has(std::string_view long_name) const;
  // The value of its last occurrence, or nothing when it was not given.
  [[nodiscard]] std::optional<std::string_view> value(std::string_view long_name) const;
  // The values of every occurrence, in order.
  [[nodiscard]] std::vector<std::string_view> values(std::string_view long_name) const;
};

// The command for the arguments after the program name. The first bad argument (an
// unknown option, a missing or refused value, an operand) is a usage error even after
// --help or --version; otherwise --help wins over --version. Options the tool's
// `conflict` finds contradictory are a usage error for a run or a --check alike, never
// for --help or --version.
command parse_command_line(const tool_description& tool, std::span<const char* const> arguments);

// The arguments of main after the program name (none when argc is 0).
std::span<const char* const> arguments_after_name(int argc, const char* const* argv);

// What a tool does between parsing and its run: prints the help, the version or the
// usage error and returns the exit status (0, or usage_exit_status, also when the help
// or version cannot be written, which standard error then says); otherwise changes to
// each -C directory in turn, names the run's directory to the library's diagnostics and
// returns nothing, or reports a directory it cannot enter as a usage error and returns
// usage_exit_status.
std::optional<int> settle(const tool_description& tool, const command& parsed);

// The directory a run works in as the user gave it: the -C directories joined (a later
// absolute one replacing what came before), or empty when none was given.
std::string run_directory(const command& parsed);

// The tool's --check for the run's directory, as a shell reads it: "knotcurve --check",
// or "knotcurve -C 'run dir' --check" (a quote in the name as '\'').
std::string check_command(std::string_view tool_name, const command& parsed);

// "knotcurve (textrec tools) 1.0.0", then the copyright and the licence.
std::string version_text(std::string_view tool_name);

// A whole number from 1 to 2147483647, digits only (no sign, no blanks, nothing after).
std::optional<std::int32_t> parse_positive_count(std::string_view text);
// The complaint of parse_positive_count's values, for an option row.
std::string check_positive_count(std::string_view text);

}  // namespace cli
