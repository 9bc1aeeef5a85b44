// The Deezer stand-in as the tools see it: how to build it, its own steps,
// and the demo's listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/deezer/deezer_host.h"
#include "hosts/kit/script.h"

namespace deezer {
namespace {

DeezerHost& deezerOf(hosts::HostApp& app) {
  return static_cast<DeezerHost&>(app);
}

hosts::StepResult runReplace(hosts::HostApp& app, const std::vector<std::string>& args) {
  long index = 0;
  if (args.size() != 1 || !hosts::parseNumber(args[0], &index))
    return hosts::StepResult::failed("usage: replace N");
  return deezerOf(app).replace(index);
}

hosts::StepResult runClear(hosts::HostApp& app, const std::vector<std::string>& args) {
  if (!args.empty()) return hosts::StepResult::failed("usage: clear");
  return deezerOf(app).clear();
}

hosts::StepResult runRestart(hosts::HostApp& app, const std::vector<std::string>& args) {
  if (!args.empty()) return hosts::StepResult::failed("usage: restart");
  return deezerOf(app).restart();
}

std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // Deezer sends on every change of its queue or current track that can
  // change what follows; a skip rewrites the queue and sends the new next
  // track at once.
  return {{"",
           {
               DemoAction::line("enqueue \"Da Funk\" \"Daft Punk\"", next("Da Funk", "Daft Punk")),
               DemoAction::line("enqueue \"La Femme d'Argent\" Air"),
               DemoAction::line("enqueue \"Sunset Lover\" \"Petit Biscuit\""),
               DemoAction::line("enqueue \"Porcelain\" Moby"),
               DemoAction::line("play 0", next("La Femme d'Argent", "Air")),
               DemoAction::line("next", next("Sunset Lover", "Petit Biscuit")),
               DemoAction::line("move 3 2", next("Porcelain", "Moby")),
               DemoAction::skip(next("Sunset Lover", "Petit Biscuit")),
               DemoAction::update(next("Sunset Lover", "Petit Biscuit")),
               DemoAction::line("restart", next("La Femme d'Argent", "Air")),
           }}};
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {
      {"replace", "replace N", "set the same tracks again, with the one at index N current",
       &runReplace},
      {"clear", "clear", "empty the queue (clearQueue)", &runClear},
      {"restart", "restart", "back to the first track (resetTrackIndex)", &runRestart},
  };
  static const hosts::AppHost kHost =
      hosts::oneWayApp<DeezerHost, registerClasses>(&demoSessions, kSteps);
  return kHost;
}

}  // namespace deezer
