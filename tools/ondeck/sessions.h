// The demo's built-in listening sessions, one per app: the user's actions on
// the app (ondeck-host steps), the receiver's requests (through ondeck-post),
// and the upcoming track that each should bring to the receiver.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/ondeck/timeline.h"

namespace demo {

struct Action {
  enum class Kind {
    kStep,    // a line for the app's ondeck-host
    kSkip,    // ondeck-post skip: the receiver asks the app to skip the upcoming track
    kUpdate,  // ondeck-post update: the receiver asks for the upcoming track again
  };
  Kind kind;
  std::string step;                 // for kStep
  std::optional<Expected> expects;  // the upcoming track it brings, if any
};

struct AppSession {
  std::string bundle;  // e.g. "com.spotify.client"
  std::string name;    // e.g. "Spotify"
  std::vector<Action> actions;
};

// Every app the demo can play, in the order the product serves them.
const std::vector<AppSession>& builtInSessions();
// The session of that app, or nullptr.
const AppSession* findSession(const std::string& bundle);
// The app's short name ("Spotify"), or the identifier itself.
std::string appName(const std::string& bundle);

}  // namespace demo
