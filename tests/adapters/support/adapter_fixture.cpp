/*
 * Turns the test process into one app from the registry, then drives that app with parsed text
 * steps.
 */
#include "tests/adapters/support/adapter_fixture.h"

#include <cstdlib>
#include <string>

#include "adapters/table.h"
#include "hosts/kit/script.h"

namespace adapter_test {

const hosts::AppInfo& becomeRegisteredApp(const char* id, const char* variant) {
  // The initialiser runs on the first call only; later calls return that same app, even for
  // another id or variant.
  static const hosts::AppInfo* app = [&]() -> const hosts::AppInfo* {
    for (const hosts::AppInfo& a : hosts::knownApps()) {
      if (std::string(a.id) != id) continue;
      becomeApp(a.bundleIdentifier);
      a.host.registerClasses(variant);
      adapters::runAdapterInitialisers();
      return &a;
    }
    return nullptr;
  }();
  if (!app) {
    ADD_FAILURE() << "no served app has the id '" << id << "'";
    // There is no entry to return a reference to.
    std::abort();
  }
  return *app;
}

void playSteps(hosts::HostApp& app, const hosts::AppInfo& info,
               std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) {
    SCOPED_TRACE(std::string(line));
    platform::Result<hosts::Step> parsed = hosts::parseStep(line);
    // A failed ASSERT leaves only this function: the remaining lines are skipped, but the calling
    // test body runs on.
    ASSERT_TRUE(parsed) << parsed.error().reason;
    hosts::StepResult result = hosts::runStep(app, *parsed, info.host.steps);
    ASSERT_TRUE(result) << result.error().reason;
  }
}

}  // namespace adapter_test
