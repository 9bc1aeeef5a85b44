// Whether each served app takes skips, as the registry says it (the fact the
// receiver reads to offer a Skip), against what a skip request does to the
// app: with the product injected into ondeck-host, a skip request followed by
// an update request brings the track after the skipped one exactly when the
// registry says the app takes skips; otherwise the update brings the same
// upcoming track again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "hosts/apps.h"
#include "support/process/app_processes.h"
#include "tests/support/bus_environment.h"
#include "tests/support/child_process.h"
#include "tests/support/dbus_send.h"
#include "tests/support/temp_dir.h"
#include "tools/ondeck-receiver/known_apps.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);

// Posts the receiver's control notification `what` for the app, as the
// receiver does, through the bus.
bool postControl(const char* what, const std::string& bundle) {
  return testsupport::dbusSendDarwin(std::string("se.quillstone.ondeck/") + what + "/" + bundle);
}

TEST(EveryServedApp, TakesASkipExactlyWhenTheRegistrySaysSo) {
  testsupport::TempDir out;
  ChildProcess::Options env;
  env.env = {"PLATFORM_ROOT=" + out.path()};
  process::ReceiverProcess receiver(
      {.args = {"--artwork-dir", out.path()}, .child = env, .readyWithin = 10s});
  ASSERT_TRUE(receiver.ready());
  for (const hosts::AppInfo& app : hosts::knownApps()) {
    const std::string bundle = app.bundleIdentifier;
    const receiver::KnownApp* known = receiver::findKnownApp(bundle);
    ASSERT_NE(known, nullptr) << bundle << " is served but not in the registry's facts";
    std::vector<std::string> variants;
    for (const hosts::Variant& v : app.host.variants) variants.push_back(v.name);
    if (variants.empty()) variants.push_back("");
    for (const std::string& variant : variants) {
      SCOPED_TRACE(std::string(app.name) + (variant.empty() ? "" : " " + variant) +
                   (known->skips ? ": takes skips" : ": takes no skips"));
      process::HostProcess host(bundle, {.variant = variant, .child = env, .readyWithin = 10s});
      ASSERT_TRUE(host.ready());
      for (const char* step :
           {"enqueue Alpha One", "enqueue Beta Two", "enqueue Gamma Three", "play 0"}) {
        ASSERT_TRUE(host.step(step, 10s).done()) << step;
      }
      ASSERT_FALSE(receiver.awaitEvent("next", bundle, "Beta", 10s).empty())
          << "the first upcoming track";

      // The update request after the skip answers with the upcoming track
      // as the app has it once the skip request was handled.
      ASSERT_TRUE(postControl("skipNext", bundle));
      ASSERT_TRUE(postControl("manualUpdate", bundle));
      nlohmann::json next = receiver.awaitEvent("next", bundle, {}, 10s);
      ASSERT_FALSE(next.empty()) << "the upcoming track after the update request";
      EXPECT_EQ(next.value("title", ""), known->skips ? "Gamma" : "Beta");

      host.child().closeStdin();
      EXPECT_EQ(host.child().wait(10s), 0);
    }
  }
}

}  // namespace
