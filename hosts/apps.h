// The apps that can be simulated: the served apps of the registry
// (adapters/apps.def), in load order, each with its stand-in's descriptor.
//
//   const hosts::AppInfo* info = hosts::findApp("com.anghami.anghami");
//   info->host.registerClasses("");
//   std::unique_ptr<hosts::HostApp> app = info->host.make("");
#pragma once

#include <span>
#include <string_view>

#include "hosts/kit/app_host.h"

namespace hosts {

struct AppInfo {
  const char* id;                // the registry id, e.g. "spotify"
  const char* name;              // e.g. "Spotify"
  const char* bundleIdentifier;  // e.g. "com.spotify.client"
  const AppHost& host;           // the stand-in

  // The variant of that name ("" for the default); nullptr when the app has none of that name.
  const Variant* variant(std::string_view name) const;
  // The app's own step of that name, or nullptr.
  const AppStep* step(std::string_view name) const;
};

// Every app that can be simulated, in the order the product serves them.
std::span<const AppInfo> knownApps();
// The app of that bundle identifier, or nullptr.
const AppInfo* findApp(std::string_view bundleIdentifier);

}  // namespace hosts
