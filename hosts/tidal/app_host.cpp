// The TIDAL stand-in as the tools see it: how to build it, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/tidal/tidal_host.h"
#include "tidal_demo_session.h"

namespace tidal {
namespace {

hosts::StepResult runNextItem(hosts::HostApp& app, const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "fresh" && args[0] != "same"))
    return hosts::StepResult::failed("usage: next-item fresh|same");
  return static_cast<TidalHost&>(app).setFreshNextItems(args[0] == "fresh");
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {
      {"next-item", "next-item fresh|same",
       "nextItem answers a new object equal to the next item each time, or the item itself",
       &runNextItem},
  };
  static const hosts::AppHost kHost =
      hosts::oneWayApp<TidalHost, registerClasses>(kDemoSession, kSteps);
  return kHost;
}

}  // namespace tidal
