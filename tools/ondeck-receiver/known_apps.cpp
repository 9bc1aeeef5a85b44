#include "tools/ondeck-receiver/known_apps.h"

namespace receiver {
namespace {

// The served apps of the registry, with whether each adapter's table gives
// it a skip handler: an app without one is offered no Skip.
constexpr KnownApp kKnownApps[] = {
#define ONDECK_SERVED_APP(id, name, bundle, takesSkips) {bundle, name, takesSkips},
#include "adapters/app_facts.def"
#undef ONDECK_SERVED_APP
};

}  // namespace

std::span<const KnownApp> knownApps() {
  return kKnownApps;
}

const KnownApp* findKnownApp(std::string_view bundle) {
  for (const KnownApp& app : kKnownApps) {
    if (bundle == app.bundle) return &app;
  }
  return nullptr;
}

std::string displayName(std::string_view bundle) {
  const KnownApp* app = findKnownApp(bundle);
  return app ? app->name : std::string(bundle);
}

}  // namespace receiver
