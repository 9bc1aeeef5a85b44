/*
 * Builds one table of apps from adapters/apps.def and looks up apps, variants and steps by name.
 * The list is included twice under different macros: first to declare each app's appHost, then to
 * make a table entry that calls it. Planned apps expand to nothing both times, so lookups do not
 * find them. A name that matches nothing gives null.
 */
#include "hosts/apps.h"

#include <vector>

#define ONDECK_APP(id, name, bundle) \
  namespace id {                     \
  const hosts::AppHost& appHost();   \
  }
#define ONDECK_APP_PLANNED(id, name, bundle)
#include "adapters/apps.def"
#undef ONDECK_APP
#undef ONDECK_APP_PLANNED

namespace hosts {
namespace {

const std::vector<AppInfo>& apps() {
  // Built on the first call and kept until the program ends, so the pointers and spans handed out
  // stay valid.
  static const std::vector<AppInfo> kApps = {
#define ONDECK_APP(id, name, bundle) {#id, name, bundle, id::appHost()},
#define ONDECK_APP_PLANNED(id, name, bundle)
#include "adapters/apps.def"
#undef ONDECK_APP
#undef ONDECK_APP_PLANNED
  };
  return kApps;
}

}  // namespace

const Variant* AppInfo::variant(std::string_view wanted) const {
  static const Variant kOnlyWay{"", ""};
  // An app without variants has a single unnamed way to run: an empty name finds it, and any other
  // gives null. Where variants exist, an empty name means the first, so their order matters.
  if (host.variants.empty()) return wanted.empty() ? &kOnlyWay : nullptr;
  if (wanted.empty()) return &host.variants.front();
  for (const Variant& v : host.variants) {
    if (wanted == v.name) return &v;
  }
  return nullptr;
}

const AppStep* AppInfo::step(std::string_view wanted) const {
  for (const AppStep& s : host.steps) {
    if (wanted == s.name) return &s;
  }
  return nullptr;
}

std::span<const AppInfo> knownApps() {
  return apps();
}

const AppInfo* findApp(std::string_view bundleIdentifier) {
  for (const AppInfo& app : apps()) {
    if (bundleIdentifier == app.bundleIdentifier) return &app;
  }
  return nullptr;
}

}  // namespace hosts
