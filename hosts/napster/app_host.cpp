// The Napster stand-in as the tools see it: how to build it, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/napster/napster_host.h"

namespace napster {
namespace {

std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // Napster sends on every now-playing update and shuffle toggle, and on the
  // update request; it cannot skip.
  return {{"",
           {
               DemoAction::line("enqueue Smooth Santana"),
               DemoAction::line("enqueue \"Black Magic Woman\" Santana"),
               DemoAction::line("enqueue \"Oye Como Va\" Santana"),
               DemoAction::line("play 0", next("Black Magic Woman", "Santana")),
               DemoAction::line("next", next("Oye Como Va", "Santana")),
               DemoAction::line("insert 2 \"Maria Maria\" Santana"),
               DemoAction::update(next("Maria Maria", "Santana")),
               DemoAction::line("previous", next("Black Magic Woman", "Santana")),
           }}};
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost = hosts::oneWayApp<NapsterHost, registerClasses>(&demoSessions);
  return kHost;
}

}  // namespace napster
