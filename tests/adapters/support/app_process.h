// Sets up a test process as one simulated app, as the loader would find it:
// the in-process bus, a private device root, the main bundle identifier and,
// optionally, a preference file. Then the test registers its host's classes
// and runs the adapter table.
//
//   adapter_test::becomeApp("com.anghami.anghami");
//   anghami::registerClasses();
//   adapters::runAdapterInitialisers();
//
// Threading: call from the test's main thread before anything else runs.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "hosts/kit/host_app.h"
#include "plist/value.h"
#include "uikit/pixels.h"

#include <gtest/gtest.h>

namespace adapter_test {

// The process becomes the app `bundleId`; `preferences` (bundle identifier
// to YES/NO) is written as the preference file when not empty.
void becomeApp(const std::string& bundleId, const std::map<std::string, bool>& preferences = {});

// Posts the receiver's skip ("skipNext") or update ("manualUpdate")
// notification for the app, as the receiver does.
void postControl(const std::string& which, const std::string& bundleId);

// Runs the main queue until done() holds; false when the deadline passed.
bool runMainUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds deadline = std::chrono::seconds(5));
// Lets everything on its way arrive: the same as fence() (fence.h).
bool settle();

// Whether png is the PNG of the track's own picture (decoded and compared pixel by pixel).
testing::AssertionResult isArtworkOf(const plist::Data& png, const hosts::TrackInfo& track);
// The same, and the picture is `points` wide and high at the main screen's
// scale: the size the adapter asked the app for.
testing::AssertionResult isArtworkOf(const plist::Data& png, const hosts::TrackInfo& track,
                                     double points);
// Whether png decodes to exactly these pixels.
testing::AssertionResult hasPixels(const plist::Data& png, const uikit::Pixels& expected);

}  // namespace adapter_test
