// The Saavn stand-in as the tools see it: how to build it, its own steps, and
// the demo's listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/kit/sd_web_image.h"
#include "hosts/saavn/saavn_host.h"
#include "saavn_demo_session.h"

namespace saavn {
namespace {

hosts::StepResult runCallback(hosts::HostApp& app, const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "sync" && args[0] != "async"))
    return hosts::StepResult::failed("usage: callback sync|async");
  static_cast<SaavnHost&>(app).setCallbacksLater(args[0] == "async");
  return hosts::StepResult::done();
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {
      {"callback", "callback sync|async",
       "whether getNextSong: calls back before it returns or later, on the main queue",
       &runCallback},
      hosts::sdwebimage::kCacheStep,
      hosts::sdwebimage::kManagerStep,
  };
  static const hosts::Variant kVariants[] = {
      {"current", "the player screen as the adapter knows it"},
      {kRenamedVariant.data(),
       "a later build: shuffleTapped: renamed shuffleButtonTapped: (not hooked), "
       "refreshQueueAtCurrentSong: taking a char for its BOOL",
       false},
  };
  static const hosts::AppHost kHost =
      hosts::variantsApp<SaavnHost, registerClasses>(kVariants, kDemoSession, kSteps);
  return kHost;
}

}  // namespace saavn
