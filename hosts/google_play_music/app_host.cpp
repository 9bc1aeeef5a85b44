// The Google Play Music stand-in as the tools see it: how to build it, and
// the demo's listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/google_play_music/google_play_music_host.h"

namespace google_play_music {
namespace {

std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // Google Play Music tells of a change of current track or of play state;
  // an unchanged next track is not sent again, a skip removes it and the
  // app's own refresh brings the new one.
  return {{"",
           {
               DemoAction::line("enqueue Clocks Coldplay"),
               DemoAction::line("enqueue Yellow Coldplay"),
               DemoAction::line("enqueue \"Fix You\" Coldplay"),
               DemoAction::line("enqueue \"The Scientist\" Coldplay"),
               DemoAction::line("play 0", next("Yellow", "Coldplay")),
               DemoAction::line("next", next("Fix You", "Coldplay")),
               DemoAction::skip(next("The Scientist", "Coldplay")),
               DemoAction::update(next("The Scientist", "Coldplay")),
               DemoAction::line("previous", next("Yellow", "Coldplay")),
           }}};
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost =
      hosts::oneWayApp<GooglePlayMusicHost, registerClasses>(&demoSessions);
  return kHost;
}

}  // namespace google_play_music
