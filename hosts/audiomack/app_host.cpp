// The Audiomack stand-in as the tools see it: how to build it, its own steps,
// and the demo's listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/audiomack/audiomack_host.h"
#include "hosts/kit/sd_web_image.h"

namespace audiomack {
namespace {

std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // Audiomack tells of every change of current song, and of queue edits at
  // the place after it; a skip removes that song through the app's own
  // removal. The second session's image manager has the newer download selector.
  return {
      {"",
       {
           DemoAction::line("enqueue Suge DaBaby", next("Suge", "DaBaby")),
           DemoAction::line("enqueue \"Mo Bamba\" \"Sheck Wes\""),
           DemoAction::line("enqueue Panda Desiigner"),
           DemoAction::line("enqueue Hot \"Young Thug\""),
           DemoAction::line("play 0", next("Mo Bamba", "Sheck Wes")),
           DemoAction::line("next", next("Panda", "Desiigner")),
           DemoAction::line("insert 2 \"Gucci Gang\" \"Lil Pump\"", next("Gucci Gang", "Lil Pump")),
           DemoAction::line("move 2 4", next("Panda", "Desiigner")),
           DemoAction::skip(next("Hot", "Young Thug")),
           DemoAction::line("cache clear"),
           DemoAction::line("manager load"),
           DemoAction::update(next("Hot", "Young Thug")),
       }}};
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {hosts::sdwebimage::kCacheStep,
                                          hosts::sdwebimage::kManagerStep};
  static const hosts::AppHost kHost =
      hosts::oneWayApp<AudiomackHost, registerClasses>(&demoSessions, kSteps);
  return kHost;
}

}  // namespace audiomack
