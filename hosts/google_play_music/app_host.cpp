// The Google Play Music stand-in as the tools see it: how to build it, and
// the demo's listening session on it.
#include "hosts/kit/app_host.h"
#include "google_play_music_demo_session.h"
#include "hosts/google_play_music/google_play_music_host.h"

namespace google_play_music {
const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost =
      hosts::oneWayApp<GooglePlayMusicHost, registerClasses>(kDemoSession);
  return kHost;
}

}  // namespace google_play_music
