/*
 * Turns a line of receiver JSON into an Event, tests it against an expected track, and words it
 * for the timeline. Parsing is lenient: a missing or wrongly typed field keeps its default, and an
 * unknown event name stays kOther. Only a line that is not a JSON object gives no Event.
 */
#include "tools/ondeck/timeline.h"

#include <nlohmann/json.hpp>

namespace demo {
namespace {

std::optional<std::string> text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A missing or non-integer value gives 0: 120 is read as 120, but 120.0 or "120" becomes 0.
long long number(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

}  // namespace

// An absent title or subtitle equals no string, not even an empty one.
bool Event::matches(const Expected& e) const {
  return kind == Kind::kNext && app == e.app && title == e.title && subtitle == e.subtitle &&
         (!e.artwork || hasArtwork);
}

std::optional<Event> parseEvent(const std::string& line) {
  // With exceptions off, malformed text yields a discarded value, which also fails the object
  // check below.
  nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  Event e;
  std::string kind = text(j, "event").value_or("");
  if (kind == "ready")
    e.kind = Event::Kind::kReady;
  else if (kind == "next")
    e.kind = Event::Kind::kNext;
  else if (kind == "none")
    e.kind = Event::Kind::kNone;
  else if (kind == "register")
    e.kind = Event::Kind::kRegister;
  else if (kind == "error")
    e.kind = Event::Kind::kError;
  e.app = text(j, "app").value_or("");
  e.title = text(j, "title");
  e.subtitle = text(j, "subtitle");
  if (auto it = j.find("skipable"); it != j.end() && it->is_boolean()) e.skipable = it->get<bool>();
  if (auto it = j.find("artwork"); it != j.end() && it->is_object()) {
    e.hasArtwork = true;
    e.artworkBytes = number(*it, "bytes");
    e.artworkWidth = number(*it, "width");
    e.artworkHeight = number(*it, "height");
    e.artworkFile = text(*it, "file").value_or("");
  }
  // The first key holding a string wins, so {"error": "x", "message": "y"} gives "x". This runs
  // for every kind of event.
  for (const char* key : {"reason", "error", "message"}) {
    if (auto r = text(j, key)) {
      e.reason = *r;
      break;
    }
  }
  return e;
}

std::string describe(const Event& e) {
  switch (e.kind) {
    case Event::Kind::kReady:
      return "receiver ready";
    case Event::Kind::kNone:
      return "nothing up next";
    case Event::Kind::kRegister:
      return "registered";
    case Event::Kind::kError:
      return "receiver refused a message: " + (e.reason.empty() ? "(no reason given)" : e.reason);
    case Event::Kind::kOther:
      return "receiver said something unexpected";
    case Event::Kind::kNext:
      break;
  }
  std::string out = "next up  \"" + e.title.value_or("(no title)") + "\"";
  if (e.subtitle) out += " by " + *e.subtitle;
  // Unset prints nothing, which keeps "not reported" apart from false.
  if (e.skipable) out += *e.skipable ? "  (skipable)" : "  (not skipable)";
  if (e.hasArtwork) {
    out += "  [artwork " + std::to_string(e.artworkWidth) + "x" + std::to_string(e.artworkHeight);
    if (!e.artworkFile.empty()) out += ", " + e.artworkFile;
    out += "]";
  } else {
    out += "  [no artwork]";
  }
  return out;
}

}  // namespace demo
