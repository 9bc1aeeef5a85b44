// A flood of control notifications on the bus, reaching callbacks that a
// client module of the app registered through registerCallbacks: the app's
// main thread goes on answering, and the callback still runs after the last
// notification.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "client/Ondeck.h"
#include "dispatch/dispatch.h"
#include "foundation/Foundation.h"
#include "notify/name_router.h"
#include "notify/notify.h"
#include "tests/support/bus_environment.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);

constexpr const char* kBundle = "com.example.callback-flood";
constexpr int kSignals = 50'000;

std::atomic<int> gArrived{0};        // update notifications that reached this process
std::atomic<int> gLatestAtStart{0};  // gArrived when the latest callback started
std::atomic<int> gCallbacks{0};

// The client's update callback: what the module does for each request, a
// tenth of a millisecond of the app's main-thread work.
void updateCallback(CFNotificationCenterRef, void*, CFStringRef, const void*, CFDictionaryRef) {
  gLatestAtStart = gArrived.load();
  ++gCallbacks;
  std::this_thread::sleep_for(100us);
}

TEST(CallbackFlood, LeavesTheMainThreadAnsweringAndTheCallbackRunsAfterTheLastSignal) {
  NSBundleSetMainBundleIdentifier(kBundle);
  const std::string update = std::string("se.quillstone.ondeck/manualUpdate/") + kBundle;
  // Counts each notification as it arrives, before the center sees it (the
  // router calls its observers in the order they were added). Once the last
  // has arrived, it asks the main thread to answer, as a step of the app would.
  std::atomic<bool> answered{false};
  Clock::time_point lastArrived, answeredAt;
  uint64_t counter = notifications::NameRouter::darwin().add(update, [&](const bus::Message&) {
    if (++gArrived < kSignals) return;
    lastArrived = Clock::now();
    dispatch_async(dispatch_get_main_queue(), [&] {
      answeredAt = Clock::now();
      answered = true;
    });
  });
  registerCallbacks(nullptr, updateCallback);

  std::thread flood([&] {
    for (int i = 0; i < kSignals; ++i) notify_post(update.c_str());
  });
  // The main thread runs meanwhile, as the app's does.
  bool done = dispatch_main_run_until([&] { return answered.load(); }, 120s);
  flood.join();
  ASSERT_TRUE(done) << "only " << gArrived << " of " << kSignals << " arrived";
  auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(answeredAt - lastArrived);
  std::printf("main thread answered %lld ms after the last of %d signals; %d callbacks ran\n",
              static_cast<long long>(delay.count()), kSignals, gCallbacks.load());
  EXPECT_LT(delay, 100ms) << gCallbacks << " callbacks ran";
  EXPECT_TRUE(dispatch_main_run_until([] { return gLatestAtStart == kSignals; }, 10s))
      << "the latest callback started after " << gLatestAtStart << " of " << kSignals;
  notifications::NameRouter::darwin().remove(counter);
}

}  // namespace
