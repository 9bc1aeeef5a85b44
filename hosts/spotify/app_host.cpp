// The Spotify stand-in as the tools see it: how to build it, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/spotify/spotify_host.h"
#include "spotify_demo_session.h"

namespace spotify {
const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost = hosts::oneWayApp<SpotifyHost, registerClasses>(kDemoSession);
  return kHost;
}

}  // namespace spotify
