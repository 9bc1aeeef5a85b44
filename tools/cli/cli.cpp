/*
 * Gives command-line tools built on CLI11 one help layout, a version flag, a common form of error
 * and validators for option values. A tool calls setUp on its named app, then parse. An empty
 * result from parse means carry on, and 0 means that help or the version was printed and the tool
 * is done. Bad arguments do not come back to the caller: parse hands them to fail, which prints to
 * stderr and exits.
 */
#include "tools/cli/cli.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace cli {
namespace {

// CLI11's layout, with the tool's own usage lines before the description.
class Formatter : public CLI::Formatter {
 public:
  explicit Formatter(std::string usage) : usage_(std::move(usage)) {}
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    // A subcommand shown inside its parent's help keeps CLI11's layout; otherwise the tool's usage
    // lines would be repeated for it.
    if (mode == CLI::AppFormatMode::Sub) return CLI::Formatter::make_help(app, name, mode);
    std::string out = usage_ + "\n" + make_description(app) + make_positionals(app) +
                      make_groups(app, mode) + make_subcommands(app, mode);
    std::string footer = make_footer(app);
    if (!footer.empty()) out += "\n" + footer;
    return out;
  }
  std::string make_usage(const CLI::App*, std::string) const override { return usage_; }

 private:
  std::string usage_;
};

// The option named at the start of one of CLI11's messages ("--count: ...").
std::string optionIn(const std::string& message) {
  // Without a colon, find gives npos and the whole message is returned.
  return message.substr(0, message.find(':'));
}

// Climbs to the top app, so that an error raised for a subcommand still names the tool itself.
const CLI::App& root(const CLI::App& app) {
  const CLI::App* a = &app;
  while (a->get_parent()) a = a->get_parent();
  return *a;
}

}  // namespace

void setUp(CLI::App& app, std::string usage, std::string description, std::string footer) {
  app.formatter(std::make_shared<Formatter>(std::move(usage)));
  app.description(std::move(description));
  if (!footer.empty()) app.footer(std::move(footer));
  // The width belongs to the formatter installed above, so this must come after that call.
  app.get_formatter()->column_width(24);
  // The name is read here, once, so the app must already have it.
  app.set_version_flag("--version", versionLine(app.get_name()), "print the version and exit");
}

std::string versionLine(const std::string& tool) {
  return tool + " (Ondeck) " + ONDECK_VERSION;
}

void fail(const CLI::App& app, const std::string& what) {
  const std::string& tool = root(app).get_name();
  std::fprintf(stderr, "%s: %s\n(see %s --help)\n", tool.c_str(), what.c_str(), tool.c_str());
  std::exit(kBadArguments);
}

// The specific exceptions derive from ParseError, so its handler must stay last. The handlers that
// call fail need no return, because it exits the process.
std::optional<int> parse(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return 0;
  } catch (const CLI::ExtrasError&) {
    std::vector<std::string> extra = app.remaining();
    // Leftovers may sit with a subcommand instead of the app. They are added after the app's own,
    // and only the first of the list is reported.
    for (CLI::App* sub : app.get_subcommands()) {
      for (std::string& s : sub->remaining()) extra.push_back(std::move(s));
    }
    std::string first = extra.empty() ? std::string("?") : extra.front();
    fail(app,
         (first.starts_with("-") ? "unknown option '" : "unexpected argument '") + first + "'");
  } catch (const CLI::ArgumentMismatch& e) {
    fail(app, optionIn(e.what()) + " needs a value");
  } catch (const CLI::ParseError& e) {
    fail(app, e.what());
  }
}

CLI::Validator seconds(double max) {
  return CLI::Validator(
      [max](std::string& text) -> std::string {
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        // Text must be used up to its end: with a maximum of 60, "1.5" passes but "1.5s" stops at
        // the "s". Writing !(v > 0) rather than v <= 0 also refuses "nan", which strtod accepts.
        if (end == text.c_str() || *end != '\0' || !(v > 0) || v > max) {
          char range[64];
          std::snprintf(range, sizeof range, "%g", max);
          return "takes a number of seconds more than 0 and at most " + std::string(range) +
                 ", not '" + text + "'";
        }
        return "";
      },
      "");
}

CLI::Validator positiveWhole() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        long long v = std::strtoll(text.c_str(), &end, 10);
        // "12" passes; "12.5" stops at the point, empty text yields no digits, and "0" and "-3"
        // are not positive.
        if (end == text.c_str() || *end != '\0' || v <= 0) {
          return "takes a positive whole number, not '" + text + "'";
        }
        return "";
      },
      "");
}

}  // namespace cli
