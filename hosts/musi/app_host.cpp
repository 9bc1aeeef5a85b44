// The Musi stand-in as the tools see it: how to build it, its own steps, and
// the demo's listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/kit/sd_web_image.h"
#include "hosts/musi/musi_host.h"
#include "musi_demo_session.h"

namespace musi {
namespace {

hosts::StepResult runProvider(hosts::HostApp& app, const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "playlist" && args[0] != "mix"))
    return hosts::StepResult::failed("usage: provider playlist|mix");
  static_cast<MusiHost&>(app).setPlaylistProvider(args[0] == "playlist");
  return hosts::StepResult::done();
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
      hosts::oneWayApp<MusiHost, registerClasses>(kDemoSession, kSteps);
  return kHost;
}

}  // namespace musi
