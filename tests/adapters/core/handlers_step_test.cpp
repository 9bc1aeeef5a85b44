// The handlers step: a pair registered at load only when the home object's
// class is there, a pair per instance registered by a hook, what the report
// says of each, and whether the steps take skips.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "adapters/framework/adapter.h"
#include "dispatch/dispatch.h"
#include "foundation/NSBundle.h"
#include "notify/notify.h"

namespace {

std::vector<std::string> gHandled;

void homeSkip() {
  gHandled.push_back("home skip");
}
void absentSkip() {
  gHandled.push_back("absent skip");
}
void absentUpdate() {
  gHandled.push_back("absent update");
}
void skipFor(id instance) {
  gHandled.push_back("skip " + NSDescription(instance));
}
void updateFor(id instance) {
  gHandled.push_back("update " + NSDescription(instance));
}
adapters::NotifyTokens gKept;
void keepTokens(id, const adapters::NotifyTokens& tokens) {
  gKept = tokens;
}
void appPrepare(id, SEL) {}

// Posts the control notification `which` for the app `bundle` and gives
// what the handlers did: once `expected` handlers ran (within a generous
// deadline), and a short while more for any that should not have. (Each test
// registers as an app of its own, so that the pairs of another test,
// registered for good, stay out of it.)
std::vector<std::string> post(const char* which, const std::string& bundle, size_t expected) {
  gHandled.clear();
  notify_post((std::string("se.quillstone.ondeck/") + which + "/" + bundle).c_str());
  dispatch_main_run_until([&] { return gHandled.size() >= expected; }, std::chrono::seconds(5));
  dispatch_main_run_until([] { return false; }, std::chrono::milliseconds(100));
  return gHandled;
}

using Home = adapters::Host<"TestHandlersHome">;
using Absent = adapters::Host<"TestHandlersAbsent">;

TEST(TheHandlersStep, RegistersItsPairAtLoadOnlyWhenTheHomeClassIsThere) {
  const std::string kApp = "com.example.handlers.load";
  NSBundleSetMainBundleIdentifier(kApp.c_str());
  ClassBuilder("TestHandlersHome", "NSObject").build();
  adapters::InstallReport report = adapters::installSteps({
      Home::handlers<homeSkip, nullptr>(),
      Absent::handlers<absentSkip, absentUpdate>(),
  });
  ASSERT_EQ(report.steps.size(), 2u);
  EXPECT_EQ(report.steps[0].line(),
            "handlers TestHandlersHome skip homeSkip, update none, at load installed");
  EXPECT_EQ(report.steps[1].line(),
            "handlers TestHandlersAbsent skip absentSkip, update absentUpdate, at load not "
            "installed: class missing");
  EXPECT_EQ(post("skipNext", kApp, 1), (std::vector<std::string>{"home skip"}));
  EXPECT_EQ(post("manualUpdate", kApp, 0), (std::vector<std::string>{}))
      << "no update handler there";
}

using Player = adapters::Host<"TestHandlersPlayer">;
using Prepare = Player::hook<"prepare", void()>;
using Controller = adapters::Host<"TestHandlersController">;
using Setup = Controller::hook<"setUp", void()>;

TEST(TheHandlersStep, RegistersAPairForEachInstanceFromTheAppsMethod) {
  const std::string kApp = "com.example.handlers.each";
  NSBundleSetMainBundleIdentifier(kApp.c_str());
  Class player =
      ClassBuilder("TestHandlersPlayer", "NSObject").method<&appPrepare>("prepare", "v@:").build();
  Class controller = ClassBuilder("TestHandlersController", "NSObject")
                         .method<&appPrepare>("setUp", "v@:")
                         .build();
  adapters::InstallReport report = adapters::installSteps({
      Prepare::handlersHolding<skipFor, nullptr>(),
      Setup::handlersWithTokens<nullptr, updateFor, keepTokens>(),
  });
  ASSERT_EQ(report.steps.size(), 2u);
  EXPECT_EQ(report.steps[0].line(),
            "handlers TestHandlersPlayer prepare v@: skip skipFor, update none, per instance, "
            "holding it installed");
  EXPECT_EQ(report.steps[1].line(),
            "handlers TestHandlersController setUp v@: skip none, update updateFor, per "
            "instance, weakly, tokens kept by keepTokens installed");
  EXPECT_EQ(post("skipNext", kApp, 0), (std::vector<std::string>{}))
      << "no instance has registered yet";

  Ref<> p = msgSend<Ref<>>(player, "new"_sel);
  msgSend<void>(p, "prepare"_sel);
  Ref<> c = msgSend<Ref<>>(controller, "new"_sel);
  msgSend<void>(c, "setUp"_sel);
  std::string pName = NSDescription(p.get()), cName = NSDescription(c.get());
  EXPECT_EQ(post("skipNext", kApp, 1), (std::vector<std::string>{"skip " + pName}));
  EXPECT_EQ(post("manualUpdate", kApp, 1), (std::vector<std::string>{"update " + cName}));
  ASSERT_TRUE(gKept.update);
  EXPECT_FALSE(gKept.skip) << "no skip handler, no token";
  adapters::cancelHandlers(gKept);
  EXPECT_EQ(post("manualUpdate", kApp, 0), (std::vector<std::string>{}))
      << "cancelled with the tokens";
}

TEST(TakesSkips, IsWhetherAPairOfTheStepsHasASkipAction) {
  struct Row {
    const char* name;
    std::vector<adapters::Step> steps;
    bool takesSkips;
  };
  const Row kCases[] = {
      {"a pair at load with a skip", {Home::handlers<homeSkip, nullptr>()}, true},
      {"a pair at load without one", {Home::handlers<nullptr, absentUpdate>()}, false},
      {"a pair per instance with a skip", {Prepare::handlersHolding<skipFor, updateFor>()}, true},
      {"a pair per instance without one",
       {Setup::handlersWithTokens<nullptr, updateFor, keepTokens>()},
       false},
      {"no handlers", {Player::method<"fetchOndeck", appPrepare>("v@:")}, false},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(adapters::takesSkips(row.steps), row.takesSkips);
  }
}

}  // namespace
