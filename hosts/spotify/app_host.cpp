// The Spotify stand-in as the tools see it: how to build it, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/spotify/spotify_host.h"

namespace spotify {
namespace {

std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // Spotify tells of every player state change; a skip removes the next
  // track, and the app's own state change brings the new one.
  return {{"",
           {
               DemoAction::line("enqueue \"Blue in Green\" \"Miles Davis\"",
                                next("Blue in Green", "Miles Davis")),
               DemoAction::line("enqueue \"So What\" \"Miles Davis\""),
               DemoAction::line("enqueue \"Freddie Freeloader\" \"Miles Davis\""),
               DemoAction::line("enqueue \"All Blues\" \"Miles Davis\""),
               DemoAction::line("play 0", next("So What", "Miles Davis")),
               DemoAction::line("next", next("Freddie Freeloader", "Miles Davis")),
               DemoAction::line("enqueue \"Take Five\" \"The Dave Brubeck Quartet\""),
               // Freddie Freeloader goes; All Blues follows.
               DemoAction::skip(next("All Blues", "Miles Davis")),
               DemoAction::update(next("All Blues", "Miles Davis")),
           }}};
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost = hosts::oneWayApp<SpotifyHost, registerClasses>(&demoSessions);
  return kHost;
}

}  // namespace spotify
