// An adapter whose host classes are absent at load stays without effect, and
// the app is unharmed: the control notifications do nothing, and classes that
// the app registers later work as the app made them. One app per program
// (ONDECK_MISSING_APP is "anghami" or "spotify").
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adapters/table.h"
#include "hosts/anghami/anghami_host.h"
#include "hosts/spotify/spotify_host.h"
#include "objc/runtime.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/receiver.h"

namespace {

const bool kAnghami = std::string(ONDECK_MISSING_APP) == "anghami";

TEST(AnAdapterWithoutItsHostClasses, StaysInertAndLeavesTheAppUnharmed) {
  const std::string bundle = kAnghami ? anghami::kBundleIdentifier : spotify::kBundleIdentifier;
  adapter_test::becomeApp(bundle);
  adapters::runAdapterInitialisers();  // before the app has any of its classes
  for (const char* name : {"ANGPlayQueue", "SPTQueueViewModelImplementation"}) {
    EXPECT_EQ(objc_getClass(name), nullptr) << name << " was made by the adapter";
  }

  adapter_test::Receiver receiver;
  adapter_test::postControl("skipNext", bundle);
  adapter_test::postControl("manualUpdate", bundle);
  adapter_test::runMainUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(receiver.count(), 0u);

  // The app registers its classes later and plays as it always does.
  std::unique_ptr<hosts::HostApp> app;
  if (kAnghami) {
    anghami::registerClasses();
    app = std::make_unique<anghami::AnghamiHost>();
  } else {
    spotify::registerClasses();
    app = std::make_unique<spotify::SpotifyHost>();
  }
  app->launch();
  const hosts::TrackInfo a{"One", "First"}, b{"Two", "Second"};
  ASSERT_TRUE(app->enqueue(a));
  ASSERT_TRUE(app->enqueue(b));
  ASSERT_TRUE(app->play(0));
  ASSERT_TRUE(app->next());
  ASSERT_TRUE(adapter_test::settle());
  EXPECT_EQ(app->queue(), (std::vector<hosts::TrackInfo>{a, b}));
  EXPECT_EQ(app->currentIndex(), 1);
  EXPECT_EQ(receiver.count(), 0u);
}

}  // namespace
