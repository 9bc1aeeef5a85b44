// The Audiomack stand-in as the tools see it: how to build it, its own steps,
// and the demo's listening session on it (demo.session).
#include "hosts/kit/app_host.h"
#include "audiomack_demo_session.h"
#include "hosts/audiomack/audiomack_host.h"
#include "hosts/kit/sd_web_image.h"

namespace audiomack {
const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {hosts::sdwebimage::kCacheStep,
                                          hosts::sdwebimage::kManagerStep};
  static const hosts::AppHost kHost =
      hosts::oneWayApp<AudiomackHost, registerClasses>(kDemoSession, kSteps);
  return kHost;
}

}  // namespace audiomack
