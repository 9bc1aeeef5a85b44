// Whether each served app takes skips, as the registry says it (the fact the
// receiver reads to offer a Skip), against what a skip request does to the
// app: with the product injected into ondeck-host, a skip request followed by
// an update request brings the track after the skipped one exactly when the
// registry says the app takes skips; otherwise the update brings the same
// upcoming track again.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "hosts/apps.h"
#include "tests/support/bus_environment.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/ondeck-receiver/known_apps.h"
#include "tools/ondeck/timeline.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::programPath;

auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);

// The next upcoming track that the receiver reports for that app (with that
// title, when one is given); nullopt at the deadline.
std::optional<demo::Event> nextTrackOf(ChildProcess& receiver, const std::string& app,
                                       std::chrono::seconds deadline,
                                       std::optional<std::string> title = std::nullopt) {
  auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::optional<std::string> line = receiver.readLine(left);
    if (!line) return std::nullopt;
    std::optional<demo::Event> e = demo::parseEvent(*line);
    if (e && e->kind == demo::Event::Kind::kNext && e->app == app && (!title || e->title == title))
      return e;
  }
}

// Posts the receiver's control notification `what` for the app, as the
// receiver does, through the bus.
void postControl(const char* what, const std::string& bundle) {
  ChildProcess post("/usr/bin/dbus-send",
                    {"--session", "--type=signal", "/platform/notifications",
                     "platform.DarwinNotification.Posted",
                     std::string("string:se.quillstone.ondeck/") + what + "/" + bundle});
  ASSERT_EQ(post.wait(10s), 0);
}

TEST(EveryServedApp, TakesASkipExactlyWhenTheRegistrySaysSo) {
  testsupport::TempDir out;
  ChildProcess::Options env;
  env.env = {"PLATFORM_ROOT=" + out.path()};
  ChildProcess receiver(programPath("ondeck-receiver"), {"--artwork-dir", out.path()}, env);
  ASSERT_TRUE(receiver.waitForLine(R"({"event":"ready"})", 10s));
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
      std::vector<std::string> args{"--app", bundle};
      if (!variant.empty()) args.insert(args.end(), {"--variant", variant});
      ChildProcess host(programPath("ondeck-host"), args, env);
      ASSERT_TRUE(host.waitForLine("ready " + bundle, 10s));
      for (const char* step :
           {"enqueue Alpha One", "enqueue Beta Two", "enqueue Gamma Three", "play 0"}) {
        ASSERT_TRUE(host.writeLine(step));
        ASSERT_TRUE(host.waitForLine(std::string("done ") + step, 10s));
      }
      ASSERT_TRUE(nextTrackOf(receiver, bundle, 10s, "Beta")) << "the first upcoming track";

      // The update request after the skip answers with the upcoming track
      // as the app has it once the skip request was handled.
      postControl("skipNext", bundle);
      postControl("manualUpdate", bundle);
      std::optional<demo::Event> next = nextTrackOf(receiver, bundle, 10s);
      ASSERT_TRUE(next) << "the upcoming track after the update request";
      EXPECT_EQ(next->title, known->skips ? "Gamma" : "Beta");

      host.closeStdin();
      EXPECT_EQ(host.wait(10s), 0);
    }
  }
}

}  // namespace
