// The jetAudio stand-in as the tools see it: its own steps, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/jetaudio/jetaudio_host.h"
#include "hosts/kit/script.h"
#include "jetaudio_demo_session.h"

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

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {
      {"players", "players N", "the app makes N more players (each through init)", &runPlayers},
      {"retag", "retag [TITLE ARTIST]",
       "new tags for the current track (by default its title marked retagged)", &runRetag},
  };
  static const hosts::AppHost kHost =
      hosts::oneWayApp<JetAudioHost, registerClasses>(kDemoSession, kSteps);
  return kHost;
}

}  // namespace jetaudio
