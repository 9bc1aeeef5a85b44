#include "tools/ondeck-receiver/known_apps.h"

namespace receiver {
namespace {

// Napster and SoundCloud register no skip handler: a skip notification to
// them does nothing, so no one is offered a Skip for them.
constexpr KnownApp kKnownApps[] = {
    {"com.anghami.anghami", "Anghami", true},
    {"com.audiomack.iphone", "Audiomack", true},
    {"com.deezer.Deezer", "Deezer", true},
    {"com.google.PlayMusic", "Google Play Music", true},
    {"com.jetappfactory.jetaudio", "jetAudio", true},
    {"com.Saavn.Saavn", "Saavn", true},
    {"com.feelthemusi.musi", "Musi", true},
    {"com.apple.Music", "Apple Music", true},
    {"com.rhapsody.iphone.Napster3", "Napster", false},
    {"com.apple.podcasts", "Podcasts", true},
    {"com.soundcloud.TouchApp", "SoundCloud", false},
    {"com.spotify.client", "Spotify", true},
    {"com.aspiro.TIDAL", "TIDAL", true},
    {"com.coppertino.VoxMobile", "VOX", true},
    {"com.google.ios.youtubemusic", "YouTube Music", true},
};

}  // namespace

const KnownApp* findKnownApp(std::string_view bundle) {
  for (const KnownApp& app : kKnownApps) {
    if (bundle == app.bundle) return &app;
  }
  return nullptr;
}

std::string displayName(std::string_view bundle) {
  const KnownApp* app = findKnownApp(bundle);
  return app ? app->name : std::string(bundle);
}

}  // namespace receiver
