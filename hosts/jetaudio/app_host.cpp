// The jetAudio stand-in as the tools see it: its own steps, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/jetaudio/jetaudio_host.h"
#include "hosts/kit/script.h"

namespace jetaudio {
namespace {

JetAudioHost& app(hosts::HostApp& host) {
  return static_cast<JetAudioHost&>(host);
}

hosts::StepResult runPlayers(hosts::HostApp& host, const std::vector<std::string>& args) {
  long n = 0;
  if (args.size() != 1 || !hosts::parseNumber(args[0], &n) || n < 1 || n > 100)
    return hosts::StepResult::failed("players: give how many more players, 1 to 100 (players 2)");
  app(host).addPlayers(static_cast<int>(n));
  return hosts::StepResult::done();
}

hosts::StepResult runRetag(hosts::HostApp& host, const std::vector<std::string>& args) {
  JetAudioHost& a = app(host);
  if (args.size() == 2) return a.retag({args[0], args[1]});
  if (!args.empty()) return hosts::StepResult::failed("retag: give TITLE ARTIST, or nothing");
  long current = a.currentIndex();
  std::vector<hosts::TrackInfo> queue = a.queue();
  if (current < 0 || current >= static_cast<long>(queue.size()))
    return hosts::StepResult::failed("retag: no track is current");
  hosts::TrackInfo tags = queue[static_cast<size_t>(current)];
  tags.title += " (retagged)";
  return a.retag(tags);
}

std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // jetAudio tells of every queue change, play and retag, and sends each
  // time; before the first play no track is current, so the first queued
  // one is next. A skip removes the next track, and the app's queue change
  // brings the new one.
  return {
      {"",
       {
           DemoAction::line("enqueue \"So What\" \"Miles Davis\"", next("So What", "Miles Davis")),
           DemoAction::line("enqueue \"Naima\" \"John Coltrane\""),
           DemoAction::line("enqueue \"Peace Piece\" \"Bill Evans\""),
           DemoAction::line("enqueue \"Moanin'\" \"Art Blakey\""),
           DemoAction::line("play 0", next("Naima", "John Coltrane")),
           DemoAction::line("next", next("Peace Piece", "Bill Evans")),
           DemoAction::line("retag \"Naima (live)\" \"John Coltrane\"",
                            next("Peace Piece", "Bill Evans")),
           DemoAction::skip(next("Moanin'", "Art Blakey")),
           // The current track moves to the front; Moanin' stays next.
           DemoAction::line("move 0 2", next("Moanin'", "Art Blakey")),
           DemoAction::update(next("Moanin'", "Art Blakey")),
       }}};
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {
      {"players", "players N", "the app makes N more players (each through init)", &runPlayers},
      {"retag", "retag [TITLE ARTIST]",
       "new tags for the current track (by default its title marked retagged)", &runRetag},
  };
  static const hosts::AppHost kHost =
      hosts::oneWayApp<JetAudioHost, registerClasses>(&demoSessions, kSteps);
  return kHost;
}

}  // namespace jetaudio
