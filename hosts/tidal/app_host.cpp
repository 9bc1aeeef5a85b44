// The TIDAL stand-in as the tools see it: how to build it, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/tidal/tidal_host.h"

namespace tidal {
namespace {

std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // TIDAL tells of every queue change; an unchanged next track is not sent
  // again, a skip removes it and the queue change brings the new one.
  return {{"",
           {
               DemoAction::line("enqueue Formation Beyonce", next("Formation", "Beyonce")),
               DemoAction::line("enqueue \"Hold Up\" Beyonce"),
               DemoAction::line("enqueue Sorry Beyonce"),
               DemoAction::line("enqueue \"Daddy Lessons\" Beyonce"),
               DemoAction::line("play 0", next("Hold Up", "Beyonce")),
               DemoAction::line("next", next("Sorry", "Beyonce")),
               DemoAction::skip(next("Daddy Lessons", "Beyonce")),
               DemoAction::update(next("Daddy Lessons", "Beyonce")),
               DemoAction::line("previous", next("Hold Up", "Beyonce")),
           }}};
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost = hosts::oneWayApp<TidalHost, registerClasses>(&demoSessions);
  return kHost;
}

}  // namespace tidal
