#include "hosts/apps.h"

#include "hosts/anghami/anghami_host.h"
#include "hosts/spotify/spotify_host.h"

namespace hosts {
namespace {

const AppInfo kApps[] = {
    {anghami::kBundleIdentifier, "Anghami", &anghami::registerClasses,
     [] { return std::unique_ptr<HostApp>(new anghami::AnghamiHost()); }},
    {spotify::kBundleIdentifier, "Spotify", &spotify::registerClasses,
     [] { return std::unique_ptr<HostApp>(new spotify::SpotifyHost()); }},
};

}  // namespace

std::span<const AppInfo> knownApps() {
  return kApps;
}

const AppInfo* findApp(std::string_view bundleIdentifier) {
  for (const AppInfo& app : kApps) {
    if (bundleIdentifier == app.bundleIdentifier) return &app;
  }
  return nullptr;
}

}  // namespace hosts
