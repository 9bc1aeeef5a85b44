// The SoundCloud stand-in as the tools see it: how to build it, and the
// demo's listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/soundcloud/soundcloud_host.h"

namespace soundcloud {
namespace {

std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // SoundCloud tells whenever it preloads the track after the current one;
  // it cannot skip, so the receiver's skip changes nothing.
  return {{"",
           {
               DemoAction::line("enqueue \"Old Town Road\" \"Lil Nas X\""),
               DemoAction::line("enqueue \"XO Tour Llif3\" \"Lil Uzi Vert\""),
               DemoAction::line("enqueue \"Lucid Dreams\" \"Juice WRLD\""),
               DemoAction::line("play 0", next("XO Tour Llif3", "Lil Uzi Vert")),
               DemoAction::line("next", next("Lucid Dreams", "Juice WRLD")),
               DemoAction::line("insert 2 \"Look at Me!\" XXXTENTACION",
                                next("Look at Me!", "XXXTENTACION")),
               DemoAction::skip(),
               DemoAction::update(next("Look at Me!", "XXXTENTACION")),
           }}};
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost =
      hosts::oneWayApp<SoundCloudHost, registerClasses>(&demoSessions);
  return kHost;
}

}  // namespace soundcloud
