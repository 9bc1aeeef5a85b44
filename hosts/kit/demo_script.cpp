/*
 * Parses a demo script in one pass: each line is trimmed, split at its arrow into an action and an
 * expected track, and added to the session begun last. Splitting into words and checking steps are
 * left to splitWords and parseStep, whose errors are passed on with the line number in front. The
 * first error ends the reading. What can only be known at the end, such as a session left without
 * actions, is checked after the loop.
 */
#include "hosts/kit/demo_script.h"

#include <cerrno>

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
        // Passes over the escaped character, so a \" inside a title does not end the quoted part.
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
      // Both neighbours must be blanks or an edge of the line: "play 0 => X" splits here, while
      // "a=>b" stays one word.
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

// The action of one line (its step part), or what is wrong with it.
platform::Result<DemoAction> readAction(std::string_view step) {
  platform::Result<std::vector<std::string>> words = splitWords(step);
  if (!words) return words.error();
  if (!words->empty() && words->front() == "ondeck-post") {
    if (words->size() == 2 && (*words)[1] == "skip") return DemoAction::skip();
    if (words->size() == 2 && (*words)[1] == "update") return DemoAction::update();
    return platform::Error{EINVAL, "usage: ondeck-post skip|update"};
  }
  // Parsed only so that a bad step fails now, with its line number; the action keeps the step as
  // text.
  if (platform::Result<Step> parsed = parseStep(step); !parsed) return parsed.error();
  return DemoAction::line(std::string(step));
}

// The track after "=>", or what is wrong with it.
platform::Result<ExpectedTrack> readExpected(std::string_view text) {
  platform::Result<std::vector<std::string>> split = splitWords(text);
  if (!split) return split.error();
  const std::vector<std::string>& words = *split;
  bool withoutArtwork = words.size() == 3 && words[2] == "no-artwork";
  if (words.size() != 2 && !withoutArtwork) {
    return platform::Error{EINVAL, "usage: ... => TITLE SUBTITLE [no-artwork]"};
  }
  return ExpectedTrack{words[0], words[1], !withoutArtwork};
}

}  // namespace

platform::Result<std::vector<DemoSession>> readDemoScript(std::string_view text) {
  std::vector<DemoSession> sessions;
  long number = 0;
  auto fail = [&](const std::string& why) {
    return platform::Error{EINVAL, "line " + std::to_string(number) + ": " + why};
  };
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    // Emptying the text after the last line ends the loop, so a final newline adds no extra line
    // to the count.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line.starts_with("#")) continue;

    size_t arrow = arrowAt(line);
    std::string_view step = trimmed(line.substr(0, arrow));
    platform::Result<std::vector<std::string>> words = splitWords(step);
    // A line that does not split into words falls through here, and readAction splits it again to
    // report the error.
    if (words && !words->empty() && words->front() == "session") {
      if (arrow != std::string_view::npos) return fail("a session brings no track");
      if (words->size() > 2) return fail("usage: session [VARIANT]");
      sessions.push_back({words->size() == 2 ? (*words)[1] : std::string(), {}});
      continue;
    }
    if (step.empty()) return fail("'=>' follows an action");
    platform::Result<DemoAction> action = readAction(step);
    if (!action) return fail(action.error().reason);
    if (arrow != std::string_view::npos) {
      platform::Result<ExpectedTrack> track = readExpected(line.substr(arrow + 2));
      if (!track) return fail(track.error().reason);
      action->expects = std::move(*track);
    }
    // Actions ahead of any session line open a session with an empty variant, the default one.
    if (sessions.empty()) sessions.push_back({});
    sessions.back().actions.push_back(std::move(*action));
  }
  if (sessions.empty()) {
    number = 0;
    return fail("no action");
  }
  for (const DemoSession& session : sessions) {
    if (session.actions.empty()) return fail("a session with no action");
  }
  return sessions;
}

}  // namespace hosts
