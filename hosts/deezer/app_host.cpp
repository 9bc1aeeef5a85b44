// The Deezer stand-in as the tools see it: how to build it, its own steps,
// and the demo's listening session on it (demo.session).
#include "hosts/kit/app_host.h"
#include "deezer_demo_session.h"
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

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {
      {"replace", "replace N", "set the same tracks again, with the one at index N current",
       &runReplace},
      {"clear", "clear", "empty the queue (clearQueue)", &runClear},
      {"restart", "restart", "back to the first track (resetTrackIndex)", &runRestart},
  };
  static const hosts::AppHost kHost =
      hosts::oneWayApp<DeezerHost, registerClasses>(kDemoSession, kSteps);
  return kHost;
}

}  // namespace deezer
