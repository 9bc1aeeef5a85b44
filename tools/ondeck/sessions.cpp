/*
 * Gathers the demo sessions of the known apps into one flat list, built once, and looks up display
 * names.
 */
#include "tools/ondeck/sessions.h"

#include "hosts/apps.h"

namespace demo {

const std::vector<AppSession>& builtInSessions() {
  // Built on the first call; later calls return the same vector, so references stay valid.
  static const std::vector<AppSession> sessions = [] {
    std::vector<AppSession> all;
    for (const hosts::AppInfo& app : hosts::knownApps()) {
      if (!app.host.demo) continue;
      for (hosts::DemoSession& s : app.host.demo()) {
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
