// The Podcasts stand-in as the tools see it: its own steps and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/kit/script.h"
#include "hosts/podcasts/podcasts_host.h"
#include "podcasts_demo_session.h"

namespace podcasts {
namespace {

// Adds the Podcasts app's own script steps and supplies its demo session. appHost lists each step
// with its name, usage, help text and handler. A handler checks its arguments, returns a usage
// failure if they do not fit, and otherwise passes the setting on to PodcastsHost. Handlers are
// given the general HostApp and cast it back, which holds because the table is handed to oneWayApp
// together with PodcastsHost.
PodcastsHost& podcasts(hosts::HostApp& app) {
  return static_cast<PodcastsHost&>(app);
}

hosts::StepResult runStop(hosts::HostApp& app, const std::vector<std::string>& args) {
  if (!args.empty()) return hosts::StepResult::failed("usage: stop");
  return podcasts(app).stop();
}

hosts::StepResult runUpNextSize(hosts::HostApp& app, const std::vector<std::string>& args) {
  long size = 0;
  // The number of arguments is tested first, so args[0] is read only when it exists. A number that
  // parses goes on to setUpNextSize, whose own result is returned.
  if (args.size() != 1 || !hosts::parseNumber(args[0], &size))
    return hosts::StepResult::failed("usage: upnext-size N");
  return podcasts(app).setUpNextSize(size);
}

hosts::StepResult runFromUpNext(hosts::HostApp& app, const std::vector<std::string>& args) {
  bool on = false;
  if (args.size() != 1 || !hosts::parseOnOff(args[0], &on))
    return hosts::StepResult::failed("usage: from-upnext on|off");
  return podcasts(app).setPlayingFromUpNext(on);
}

hosts::StepResult runManifest(hosts::HostApp& app, const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "plain" && args[0] != "composite"))
    return hosts::StepResult::failed("usage: manifest plain|composite");
  // After the check the word is one of two, so this comparison decides alone: "plain" gives false.
  podcasts(app).setCompositeManifest(args[0] == "composite");
  return hosts::StepResult::done();
}

hosts::StepResult runRemoval(hosts::HostApp& app, const std::vector<std::string>& args) {
  static const std::pair<const char*, Removal> kModes[] = {
      {"offset", Removal::kOffset},
      {"content", Removal::kContent},
      {"none", Removal::kNone},
      {"refuse", Removal::kRefuse},
  };
  for (const auto& [name, removal] : kModes) {
    // With no argument or with several, no row can match, and the loop runs out into the usage
    // failure below.
    if (args.size() == 1 && args[0] == name) {
      podcasts(app).setRemoval(removal);
      return hosts::StepResult::done();
    }
  }
  return hosts::StepResult::failed("usage: removal offset|content|none|refuse");
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {
      {"stop", "stop", "no episode is current (currentIndex NSNotFound)", &runStop},
      {"upnext-size", "upnext-size N", "the up-next list holds N episodes", &runUpNextSize},
      {"from-upnext", "from-upnext on|off", "whether the app plays from the up-next list",
       &runFromUpNext},
      {"manifest", "manifest plain|composite",
       "the controller answers manifest, or only compositeManifest", &runManifest},
      {"removal", "removal offset|content|none|refuse",
       "which removal selectors the controller answers (refuse: both, answering NO)", &runRemoval},
  };
  static const hosts::AppHost kHost =
      hosts::oneWayApp<PodcastsHost, registerClasses>(kDemoSession, kSteps);
  return kHost;
}

}  // namespace podcasts
