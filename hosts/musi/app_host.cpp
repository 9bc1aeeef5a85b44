// The Musi stand-in as the tools see it: how to build it, its own steps, and
// the demo's listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/kit/sd_web_image.h"
#include "hosts/musi/musi_host.h"

namespace musi {
namespace {

hosts::StepResult runProvider(hosts::HostApp& app, const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "playlist" && args[0] != "mix"))
    return hosts::StepResult::failed("usage: provider playlist|mix");
  static_cast<MusiHost&>(app).setPlaylistProvider(args[0] == "playlist");
  return hosts::StepResult::done();
}

std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // Musi tells of every now-playing update and up-next change, and sends a
  // next track only once; a skip has the track provider hand it out.
  return {
      {"",
       {
           DemoAction::line("enqueue Dreams \"Fleetwood Mac\"", next("Dreams", "Fleetwood Mac")),
           DemoAction::line("enqueue \"Go Your Own Way\" \"Fleetwood Mac\""),
           DemoAction::line("enqueue \"The Chain\" \"Fleetwood Mac\""),
           DemoAction::line("enqueue Landslide \"Fleetwood Mac\""),
           DemoAction::line("play 0", next("Go Your Own Way", "Fleetwood Mac")),
           DemoAction::line("next", next("The Chain", "Fleetwood Mac")),
           // The same next track: sent once already, so nothing new.
           DemoAction::update(),
           DemoAction::skip(next("Landslide", "Fleetwood Mac")),
           DemoAction::line("insert 2 Rhiannon \"Fleetwood Mac\"",
                            next("Rhiannon", "Fleetwood Mac")),
           DemoAction::line("provider mix"),
           DemoAction::line("play 0", next("Go Your Own Way", "Fleetwood Mac")),
           DemoAction::skip(next("Rhiannon", "Fleetwood Mac")),
       }}};
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {
      {"provider", "provider playlist|mix",
       "whether the current provider source has a playlist provider (or only its mix)",
       &runProvider},
      hosts::sdwebimage::kCacheStep,
      hosts::sdwebimage::kManagerStep,
  };
  static const hosts::AppHost kHost =
      hosts::oneWayApp<MusiHost, registerClasses>(&demoSessions, kSteps);
  return kHost;
}

}  // namespace musi
