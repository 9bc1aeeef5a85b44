#include "tools/ondeck/sessions.h"

#include <stdexcept>

#include "hosts/apps.h"
#include "hosts/kit/demo_script.h"

namespace demo {

const std::vector<AppSession>& builtInSessions() {
  static const std::vector<AppSession> sessions = [] {
    std::vector<AppSession> all;
    for (const hosts::AppInfo& app : hosts::knownApps()) {
      if (app.host.demo.empty()) continue;
      platform::Result<std::vector<hosts::DemoSession>> script =
          hosts::readDemoScript(app.host.demo);
      if (!script) {
        throw std::logic_error(std::string("hosts/") + app.id +
                               "/demo.session: " + script.error().reason);
      }
      for (hosts::DemoSession& s : *script) {
        all.push_back({app.bundleIdentifier, app.name, s.variant, std::move(s.actions)});
      }
    }
    return all;
  }();
  return sessions;
}

std::string appName(const std::string& bundle) {
  const hosts::AppInfo* app = hosts::findApp(bundle);
  return app ? app->name : bundle;
}

}  // namespace demo
