// The gate: in an app that no adapter serves, or that the preference file
// switches off, no class is hooked and no method is added. The gate is per
// process, so each row of kProcesses is its own test program (which names
// its row in kGateRow). Every served app's classes are there, and
// the hooked and added selectors are read from the adapters' own tables.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "adapters/table.h"
#include "hosts/apps.h"
#include "objc/runtime.h"
#include "tests/adapters/support/app_process.h"

// The row of kProcesses this program runs (each program defines it).
extern const char kGateRow[];

namespace {

struct Process {
  const char* name;                   // the row, as kGateRow names it
  const char* bundle;                 // the running app's bundle identifier
  std::map<std::string, bool> prefs;  // the preference file (none when empty)
  const char* activeAdapter;          // the registry id of the adapter that installs, or ""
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
    if (std::string(p.name) == kGateRow) return p;
  }
  std::abort();
}

// One selector that an adapter hooks or adds (a property: both accessors).
struct Site {
  const adapters::AdapterEntry* adapter;
  const adapters::Step* step;
  const char* selector;
  IMP before;  // the class's implementation before the initialisers ran
};

IMP impOf(const char* className, const char* selector) {
  Class cls = objc_getClass(className);
  return cls ? class_getMethodImplementation(cls, sel_registerName(selector)) : nullptr;
}

std::vector<Site> everySite() {
  std::vector<Site> sites;
  for (const adapters::AdapterEntry& entry : adapters::adapterTable()) {
    if (!entry.steps) continue;
    for (const adapters::Step& step : entry.steps()) {
      if (!step.selector) continue;  // handlers registered at load: no selector of the app's
      sites.push_back({&entry, &step, step.selector, impOf(step.className, step.selector)});
      if (step.setter) {
        sites.push_back({&entry, &step, step.setter, impOf(step.className, step.setter)});
      }
    }
  }
  return sites;
}

TEST(TheGate, LetsOnlyTheRunningAppsEnabledAdapterChangeAnything) {
  const Process& process = thisProcess();
  SCOPED_TRACE(process.name);
  adapter_test::becomeApp(process.bundle, process.prefs);
  for (const hosts::AppInfo& app : hosts::knownApps()) app.host.registerClasses("");
  std::vector<Site> sites = everySite();
  ASSERT_FALSE(sites.empty());

  adapters::runAdapterInitialisers();

  const adapters::InstallReport* report = adapters::installReport();
  EXPECT_EQ(report != nullptr, *process.activeAdapter != '\0');
  for (const Site& s : sites) {
    SCOPED_TRACE(std::string(s.step->className) + " " + s.selector);
    bool active = std::string(s.adapter->id) == process.activeAdapter &&
                  s.step->inWay(report ? report->way : "");
    if (s.step->hooks()) {
      EXPECT_EQ(impOf(s.step->className, s.selector) != s.before, active)
          << (active ? "not hooked" : "hooked");
    } else {
      EXPECT_EQ(
          class_respondsToSelector(objc_getClass(s.step->className), sel_registerName(s.selector)),
          active);
    }
  }
}

}  // namespace
