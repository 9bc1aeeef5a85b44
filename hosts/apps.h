// The apps that can be simulated, by bundle identifier.
//
//   const hosts::AppInfo* info = hosts::findApp("com.anghami.anghami");
//   info->registerClasses();
//   std::unique_ptr<hosts::HostApp> app = info->make();
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "hosts/kit/host_app.h"

namespace hosts {

struct AppInfo {
  const char* bundleIdentifier;        // e.g. "com.spotify.client"
  const char* name;                    // e.g. "Spotify"
  void (*registerClasses)();           // registers the app's classes (once)
  std::unique_ptr<HostApp> (*make)();  // the app's objects and its driver
};

// Every app that can be simulated, in the order the product serves them.
std::span<const AppInfo> knownApps();
// The app of that bundle identifier, or nullptr.
const AppInfo* findApp(std::string_view bundleIdentifier);

}  // namespace hosts
