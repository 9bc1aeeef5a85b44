// The fixture of an adapter test program: this process becomes one app of
// the registry (its bundle identifier, a device root of its own, the
// process's own bus), with its host stand-in's classes registered and the
// product installed once; each test gets a fresh, launched app and a
// receiver that takes what the app sends.
//
//   class AnghamiAdapter : public adapter_test::AdapterTest<"anghami", anghami::AnghamiHost> {};
//
//   TEST_F(AnghamiAdapter, SendsTheNextSong) {
//     play({"enqueue A X", "enqueue B Y", "play 0"});     // ondeck-host steps
//     std::vector<NextTrack> got = waitForNext();        // the next message, with a deadline
//     EXPECT_EQ(got[0].title, "B");
//     EXPECT_TRUE(arrived().empty());                    // nothing more: after a fence
//   }
//
// A variant of the app is the third argument: AdapterTest<"apple_music",
// apple_music::AppleMusicHost, "coordinator">. Threading: the test's main
// thread, which runs the main queue.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/apps.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/fence.h"
#include "tests/adapters/support/receiver.h"

namespace adapter_test {

// A registry id or variant name as a template argument.
template <size_t N>
struct AppName {
  char s[N]{};
  constexpr AppName(const char (&text)[N]) { std::copy_n(text, N, s); }
};

// Makes this process the app `id` of the registry in that variant ("" for
// the default) and installs the product, once per process; the app's entry.
const hosts::AppInfo& becomeRegisteredApp(const char* id, const char* variant);

// Carries out ondeck-host step lines on the app, common steps and its own;
// a line that does not parse or a step the app could not do fails the test.
void playSteps(hosts::HostApp& app, const hosts::AppInfo& info,
               std::initializer_list<std::string_view> lines);

template <AppName Id, class HostT = hosts::HostApp, AppName Variant = "">
class AdapterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { becomeRegisteredApp(Id.s, Variant.s); }

  // A new app, launched; the receiver has nothing yet.
  void SetUp() override {
    makeApp();
    app_->launch();
    ASSERT_TRUE(fence());
    receiver_.clear();
    taken_ = 0;
  }
  void TearDown() override {
    ASSERT_TRUE(fence());
    app_.reset();
  }

  // A new app, not launched (for tests of what the launch does).
  void makeApp() {
    app_.reset();
    std::unique_ptr<hosts::HostApp> made = info().host.make(Variant.s);
    app_.reset(static_cast<HostT*>(made.release()));
  }
  static const hosts::AppInfo& info() { return becomeRegisteredApp(Id.s, Variant.s); }

  void play(std::initializer_list<std::string_view> lines) { playSteps(*app_, info(), lines); }

  // Posts the receiver's skip ("skipNext") or update ("manualUpdate")
  // notification for this app, then fences: its handler has run and what it
  // set going has arrived.
  void control(const std::string& which) {
    postControl(which, info().bundleIdentifier);
    ASSERT_TRUE(fence());
  }

  // The next n messages after those taken so far, waiting for them; the
  // test fails when they do not come.
  std::vector<NextTrack> waitForNext(size_t n = 1,
                                     std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    EXPECT_TRUE(receiver_.waitForCount(taken_ + n, deadline))
        << "waited for " << n << " more message(s); " << receiver_.count() - taken_ << " came";
    return take(taken_ + n);
  }
  // Everything that arrived since the last take, once nothing more is on its way.
  std::vector<NextTrack> arrived() {
    EXPECT_TRUE(fence());
    return take(receiver_.count());
  }

  Receiver receiver_;
  std::unique_ptr<HostT> app_;

 private:
  std::vector<NextTrack> take(size_t upTo) {
    std::vector<NextTrack> all = receiver_.messages();
    upTo = std::min(upTo, all.size());
    std::vector<NextTrack> out(all.begin() + std::min(taken_, upTo), all.begin() + upTo);
    taken_ = upTo;
    return out;
  }
  size_t taken_ = 0;
};

// For apps whose handlers hold their home objects for good (each registers
// its own pair from the home object's init): a home object made by one test
// would answer the next test's notifications, so the program has one app,
// launched once, and each test starts with its queue emptied through the
// app's own removal and the artwork back to ok.
//
//   class JetAudioAdapter : public adapter_test::LastingAppTest<"jetaudio", jetaudio::JetAudioHost>
//   {};
template <AppName Id, class HostT>
class LastingAppTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const hosts::AppInfo& info = becomeRegisteredApp(Id.s, "");
    if (sApp) return;
    sApp = static_cast<HostT*>(info.host.make("").release());  // lives as its home objects do
    sApp->launch();
  }
  void SetUp() override {
    app_ = sApp;
    app_->setArtworkMode(hosts::ArtworkMode::kOk);
    while (!app_->queue().empty()) ASSERT_TRUE(app_->remove(0));
    ASSERT_TRUE(fence());
    receiver_.clear();
  }
  void TearDown() override { ASSERT_TRUE(fence()); }
  // Posts the receiver's skip ("skipNext") or update ("manualUpdate")
  // notification for this app, then fences.
  void control(const std::string& which) {
    postControl(which, becomeRegisteredApp(Id.s, "").bundleIdentifier);
    ASSERT_TRUE(fence());
  }

  static inline HostT* sApp = nullptr;
  Receiver receiver_;
  HostT* app_ = nullptr;
};

}  // namespace adapter_test
