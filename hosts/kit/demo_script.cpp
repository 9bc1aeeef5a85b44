#include "hosts/kit/demo_script.h"

#include "hosts/kit/script.h"

namespace hosts {
namespace {

// Where "=>" starts outside quotes, as a word of its own; npos when absent.
size_t arrowAt(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) {
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (line.substr(i, 2) == "=>" && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t') &&
               (i + 2 == line.size() || line[i + 2] == ' ' || line[i + 2] == '\t')) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
  size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The action of one line (its step part), or an error.
std::string readAction(std::string_view step, DemoAction* action) {
  std::string error;
  std::vector<std::string> words = splitWords(step, &error);
  if (!error.empty()) return error;
  if (!words.empty() && words[0] == "ondeck-post") {
    if (words.size() == 2 && words[1] == "skip") {
      *action = DemoAction::skip();
    } else if (words.size() == 2 && words[1] == "update") {
      *action = DemoAction::update();
    } else {
      return "usage: ondeck-post skip|update";
    }
    return {};
  }
  ParsedStep parsed = parseStep(step);
  if (!parsed.error.empty()) return parsed.error;
  *action = DemoAction::line(std::string(step));
  return {};
}

// The track after "=>", or an error.
std::string readExpected(std::string_view text, ExpectedTrack* track) {
  std::string error;
  std::vector<std::string> words = splitWords(text, &error);
  if (!error.empty()) return error;
  bool withoutArtwork = words.size() == 3 && words[2] == "no-artwork";
  if (words.size() != 2 && !withoutArtwork) return "usage: ... => TITLE SUBTITLE [no-artwork]";
  *track = {words[0], words[1], !withoutArtwork};
  return {};
}

}  // namespace

DemoScript readDemoScript(std::string_view text) {
  DemoScript script;
  long number = 0;
  auto fail = [&](const std::string& why) {
    script.sessions.clear();
    script.error = "line " + std::to_string(number) + ": " + why;
    return script;
  };
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line.starts_with("#")) continue;

    size_t arrow = arrowAt(line);
    std::string_view step = trimmed(line.substr(0, arrow));
    std::string error;
    std::vector<std::string> words = splitWords(step, &error);
    if (!words.empty() && words[0] == "session") {
      if (arrow != std::string_view::npos) return fail("a session brings no track");
      if (words.size() > 2) return fail("usage: session [VARIANT]");
      script.sessions.push_back({words.size() == 2 ? words[1] : std::string(), {}});
      continue;
    }
    DemoAction action;
    if (step.empty()) return fail("'=>' follows an action");
    if (std::string why = readAction(step, &action); !why.empty()) return fail(why);
    if (arrow != std::string_view::npos) {
      ExpectedTrack track;
      if (std::string why = readExpected(line.substr(arrow + 2), &track); !why.empty())
        return fail(why);
      action.expects = std::move(track);
    }
    if (script.sessions.empty()) script.sessions.push_back({});
    script.sessions.back().actions.push_back(std::move(action));
  }
  if (script.sessions.empty()) {
    number = 0;
    return fail("no action");
  }
  for (const DemoSession& session : script.sessions) {
    if (session.actions.empty()) return fail("a session with no action");
  }
  return script;
}

}  // namespace hosts
