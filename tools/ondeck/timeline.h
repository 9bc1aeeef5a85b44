// What the receiver reports, read back from its JSON lines, and the demo's
// readable timeline of it.
//
//   std::optional<demo::Event> e = demo::parseEvent(line);
//   if (e && e->matches(expected)) ...
//   std::cout << demo::describe(*e) << "\n";
#pragma once

#include <optional>
#include <string>

namespace demo {

// An upcoming track the demo waits for.
struct Expected {
  std::string app;  // bundle identifier
  std::string title;
  std::string subtitle;
  bool artwork = true;  // it must come with a picture
};

struct Event {
  enum class Kind { kReady, kNext, kNone, kRegister, kError, kOther };
  Kind kind = Kind::kOther;
  std::string app;
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<bool> skipable;
  bool hasArtwork = false;
  long long artworkBytes = 0;
  long long artworkWidth = 0;
  long long artworkHeight = 0;
  std::string artworkFile;  // where the receiver wrote it, if it did
  std::string reason;       // for errors

  bool matches(const Expected& e) const;
};

// nullopt for a line that is not a JSON object.
std::optional<Event> parseEvent(const std::string& line);
// One line for the timeline, e.g.
//   next up  "So What" by Miles Davis  [artwork 120x120, /tmp/x/artwork/1.png]
std::string describe(const Event& event);

}  // namespace demo
