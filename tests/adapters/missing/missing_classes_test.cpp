// An adapter whose host classes are absent at load stays without effect, and
// the app is unharmed: the report says every class is missing, the control
// notifications do nothing, and classes that the app registers later work as
// the app made them. One served app per program (kMissingApp is its
// registry id).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adapters/table.h"
#include "hosts/apps.h"
#include "objc/runtime.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/fence.h"
#include "tests/adapters/support/receiver.h"

// The registry id of the app this program tests (each program defines it).
extern const char kMissingApp[];

namespace {

const hosts::AppInfo& thisApp() {
  for (const hosts::AppInfo& app : hosts::knownApps()) {
    if (std::string(app.id) == kMissingApp) return app;
  }
  std::abort();
}

TEST(AnAdapterWithoutItsHostClasses, StaysInertAndLeavesTheAppUnharmed) {
  const hosts::AppInfo& app = thisApp();
  const std::string bundle = app.bundleIdentifier;
  adapter_test::becomeApp(bundle);
  adapters::runAdapterInitialisers();  // before the app has any of its classes
  const adapters::InstallReport* report = adapters::installReport();
  ASSERT_NE(report, nullptr) << "the gate passed";
  ASSERT_FALSE(report->steps.empty());
  for (const adapters::StepReport& step : report->steps) {
    EXPECT_EQ(step.outcome, adapters::StepOutcome::kClassMissing) << step.line();
    EXPECT_EQ(objc_getClass(step.className.c_str()), nullptr)
        << step.className << " was made by the adapter";
  }

  adapter_test::Receiver receiver;
  adapter_test::postControl("skipNext", bundle);
  adapter_test::postControl("manualUpdate", bundle);
  ASSERT_TRUE(adapter_test::fence());
  EXPECT_EQ(receiver.count(), 0u);

  // The app registers its classes later and plays as it always does.
  app.host.registerClasses("");
  std::unique_ptr<hosts::HostApp> host = app.host.make("");
  host->launch();
  const hosts::TrackInfo a{"One", "First"}, b{"Two", "Second"};
  ASSERT_TRUE(host->enqueue(a));
  ASSERT_TRUE(host->enqueue(b));
  ASSERT_TRUE(host->play(0));
  ASSERT_TRUE(host->play(1));
  ASSERT_TRUE(adapter_test::settle());
  EXPECT_EQ(host->queue(), (std::vector<hosts::TrackInfo>{a, b}));
  EXPECT_EQ(host->currentIndex(), 1);
  EXPECT_EQ(receiver.count(), 0u);
}

}  // namespace
