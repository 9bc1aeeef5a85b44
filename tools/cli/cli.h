// The command lines of the project's tools, parsed by CLI11, with one shape
// of help and one shape of errors in every tool:
//
//   CLI::App app = ...;  cli::setUp(app, "usage: ondeck-receiver [--count N]\n", "Receives ...");
//   app.add_option("--count", count, "exit after N messages")->check(cli::positive("a whole
//   number")); if (std::optional<int> status = cli::parse(app, argc, argv)) return *status;
//
// --version prints "TOOL (Ondeck) VERSION" (status 0).
// --help prints the usage lines, the description, the options and the
// footer to standard output (status 0). A bad command line prints
// "TOOL: WHAT" and "(see TOOL --help)" to standard error (status 2), where
// WHAT is "unknown option '--x'", "unexpected argument 'x'", "--opt needs a
// value", or "--opt: why the value is refused".
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace cli {

constexpr int kBadArguments = 2;

// Gives the app the project's help layout, `usage` (whole lines) first, and
// --version. The app's name is the tool's.
void setUp(CLI::App& app, std::string usage, std::string description, std::string footer = "");
// The first line --version prints.
std::string versionLine(const std::string& tool);
// Parses; nullopt when the tool goes on, else its exit status once it has
// printed the help or the error.
std::optional<int> parse(CLI::App& app, int argc, const char* const* argv);
// Prints a bad-arguments error as parse() does, and exits with status 2.
[[noreturn]] void fail(const CLI::App& app, const std::string& what);

// A number of seconds more than 0 and at most `max`.
CLI::Validator seconds(double max);
// A whole number more than 0.
CLI::Validator positiveWhole();

}  // namespace cli
