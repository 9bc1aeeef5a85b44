// The apps the library serves, as the receiver shows them: the display name
// of each bundle identifier, and whether the app's library side can skip,
// both read from the registry (adapters/apps.def and the adapters' tables,
// through the generated adapters/app_facts.def).
//
//   const receiver::KnownApp* app = receiver::findKnownApp("com.spotify.client");
//   app->name;   // "Spotify"
//
// An app that is not in the table is shown under its bundle identifier, and
// whether it can skip is then taken from what it sends.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace receiver {

struct KnownApp {
  const char* bundle;  // the app's bundle identifier
  const char* name;    // its display name
  bool skips;          // whether it answers the skip notification
};

// Every app of the registry, in its order.
std::span<const KnownApp> knownApps();
// The entry of that bundle identifier; null when the app is not known.
const KnownApp* findKnownApp(std::string_view bundle);
// The name to show for that bundle identifier.
std::string displayName(std::string_view bundle);

}  // namespace receiver
