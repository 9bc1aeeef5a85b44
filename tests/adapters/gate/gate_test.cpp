// The gate: in an app that no adapter serves, or that the preference file
// switches off, no class is hooked and no method is added. The gate is per
// process, so each row of kProcesses is its own test program (built with
// ONDECK_GATE_ROW naming the row).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "adapters/table.h"
#include "hosts/anghami/anghami_host.h"
#include "hosts/spotify/spotify_host.h"
#include "objc/runtime.h"
#include "tests/adapters/support/app_process.h"

namespace {

struct Process {
  const char* name;                   // the row, as ONDECK_GATE_ROW names it
  const char* bundle;                 // the running app's bundle identifier
  std::map<std::string, bool> prefs;  // the preference file (none when empty)
  const char* activeAdapter;          // "anghami", "spotify", or "" for none
};
const Process kProcesses[] = {
    {"other_app", "com.example.player", {}, ""},
    {"letter_case", "com.Anghami.anghami", {}, ""},
    {"anghami_off", "com.anghami.anghami", {{"com.anghami.anghami", false}}, ""},
    {"spotify_off",
     "com.spotify.client",
     {{"com.spotify.client", false}, {"com.anghami.anghami", true}},
     ""},
    {"other_app_off", "com.anghami.anghami", {{"com.spotify.client", false}}, "anghami"},
};

const Process& thisProcess() {
  for (const Process& p : kProcesses) {
    if (std::string(p.name) == ONDECK_GATE_ROW) return p;
  }
  std::abort();
}

// Methods that an adapter hooks, and methods that it adds, per adapter.
struct Site {
  const char* adapter;
  const char* className;
  const char* selector;
};
const Site kHooked[] = {
    {"anghami", "ANGPlayQueue", "setIsShuffled:keepSameSong:"},
    {"anghami", "ANGPlayQueue", "setCurrentIndex:userAction:report:"},
    {"spotify", "SPBarViewController", "viewDidLoad"},
    {"spotify", "SPTQueueViewModelImplementation", "player:stateDidChange:fromState:"},
    {"spotify", "SPTQueueViewModelImplementation", "disableUpdates"},
    {"spotify", "GaiaLocalAudioSessionController", "player:stateDidChange:fromState:"},
};
const Site kAdded[] = {
    {"anghami", "ANGPlayQueue", "manuallyUpdate"},
    {"anghami", "ANGPlayQueue", "fetchOndeck"},
    {"anghami", "ANGPlayQueue", "serializeTrack:image:"},
    {"anghami", "ANGPlayQueue", "skipNext"},
    {"anghami", "ANGPlayQueue", "lastSentTrack"},
    {"anghami", "ANGPlayQueue", "setLastSentTrack:"},
    {"spotify", "SPTQueueViewModelImplementation", "fetchOndeck"},
    {"spotify", "SPTQueueViewModelImplementation", "fetchOndeckForState:"},
    {"spotify", "SPTQueueViewModelImplementation", "skipNext"},
    {"spotify", "SPTQueueViewModelImplementation", "sendOndeckMetadata:"},
    {"spotify", "SPTQueueViewModelImplementation", "imageLoader"},
    {"spotify", "SPTQueueViewModelImplementation", "setImageLoader:"},
    {"spotify", "SPTQueueViewModelImplementation", "lastSentTrack"},
    {"spotify", "SPTQueueViewModelImplementation", "setLastSentTrack:"},
};

IMP impOf(const Site& s) {
  return class_getMethodImplementation(objc_getClass(s.className), sel_registerName(s.selector));
}

TEST(TheGate, LetsOnlyTheRunningAppsEnabledAdapterChangeAnything) {
  const Process& process = thisProcess();
  SCOPED_TRACE(process.name);
  adapter_test::becomeApp(process.bundle, process.prefs);
  anghami::registerClasses();
  spotify::registerClasses();
  std::vector<IMP> before;
  for (const Site& s : kHooked) before.push_back(impOf(s));

  adapters::runAdapterInitialisers();

  for (size_t i = 0; i < std::size(kHooked); ++i) {
    const Site& s = kHooked[i];
    SCOPED_TRACE(std::string(s.className) + " " + s.selector);
    bool active = std::string(s.adapter) == process.activeAdapter;
    EXPECT_EQ(impOf(s) != before[i], active) << (active ? "not hooked" : "hooked");
  }
  for (const Site& s : kAdded) {
    SCOPED_TRACE(std::string(s.className) + " " + s.selector);
    bool active = std::string(s.adapter) == process.activeAdapter;
    EXPECT_EQ(class_respondsToSelector(objc_getClass(s.className), sel_registerName(s.selector)),
              active);
  }
}

}  // namespace
