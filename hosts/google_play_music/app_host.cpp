// The Google Play Music stand-in as the tools see it: how to build it, and
// the demo's listening session on it.
#include "hosts/kit/app_host.h"
#include "google_play_music_demo_session.h"
#include "hosts/google_play_music/google_play_music_host.h"

namespace google_play_music {
namespace {

hosts::StepResult runHasNext(hosts::HostApp& app, const std::vector<std::string>& args) {
  static const std::pair<const char*, HasNext> kAnswers[] = {
      {"queue", HasNext::kQueue}, {"always", HasNext::kAlways}, {"never", HasNext::kNever}};
  for (const auto& [name, answer] : kAnswers) {
    if (args.size() == 1 && args[0] == name) {
      static_cast<GooglePlayMusicHost&>(app).setHasNext(answer);
      return hosts::StepResult::done();
    }
  }
  return hosts::StepResult::failed("usage: has-next queue|always|never");
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {
      {"has-next", "has-next queue|always|never",
       "hasNext answers from the queue, or YES or NO whatever it holds", &runHasNext},
  };
  static const hosts::AppHost kHost =
      hosts::oneWayApp<GooglePlayMusicHost, registerClasses>(kDemoSession, kSteps);
  return kHost;
}

}  // namespace google_play_music
