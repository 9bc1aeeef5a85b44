// What the app registry (adapters/apps.def) says of a served app, at compile
// time, so that a stand-in states its bundle identifier in no other place:
//
//   inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("anghami");
//
// An id the registry does not serve fails to compile.
#pragma once

#include <string_view>

namespace hosts {

struct RegisteredApp {
  const char* id;                // e.g. "spotify"
  const char* name;              // e.g. "Spotify"
  const char* bundleIdentifier;  // e.g. "com.spotify.client"
};

inline constexpr RegisteredApp kRegisteredApps[] = {
#define ONDECK_APP(id, name, bundle) {#id, name, bundle},
#define ONDECK_APP_PLANNED(id, name, bundle)
#include "adapters/apps.def"
#undef ONDECK_APP
#undef ONDECK_APP_PLANNED
};

// The served app of that registry id; not a constant expression (so a
// compile error where a constant is needed) when there is none.
consteval const RegisteredApp& registeredApp(std::string_view id) {
  for (const RegisteredApp& app : kRegisteredApps) {
    if (id == app.id) return app;
  }
  throw "not a served app of adapters/apps.def";
}

consteval const char* registeredBundle(std::string_view id) {
  return registeredApp(id).bundleIdentifier;
}

}  // namespace hosts
