// The install report: every step, installed or not, and why not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/framework/host.h"
#include "objc/runtime.h"

using adapters::Host;
using adapters::installSteps;
using adapters::StepOutcome;

namespace {

// These functions are never called here: the report depends on the encodings and on which methods
// the class already has.
void appStep(id, SEL) {}
void appTake(id, SEL, long long) {}
void appOwnFetch(id, SEL) {}
void addedFetch(id, SEL) {}
void nothing(id) {}

using Queue = Host<"TestReportQueue">;
using Absent = Host<"TestReportAbsent">;

TEST(TheInstallReport, SaysOfEveryStepWhetherItIsInPlaceAndWhyNot) {
  Class cls = ClassBuilder("TestReportQueue", "NSObject")
                  .method<&appStep>("step", "v@:")
                  .method<&appTake>("take:", "v@:q")
                  .method<&appOwnFetch>("fetchOndeck", "v@:")
                  .build();
  IMP appsOwnStep = class_getMethodImplementation(cls, "step"_sel);
  adapters::InstallReport report = installSteps({
      Queue::hook<"step", void()>::after<nothing>(),
      Queue::hook<"take:", void(int)>::after<nothing>(),  // the app takes a long long
      Queue::hook<"noSuchMethod", void()>::after<nothing>(),
      Absent::hook<"step", void()>::after<nothing>(),
      Queue::method<"fetchOndeck", addedFetch>("v@:"),  // the app has its own
      Queue::method<"skipNext", addedFetch>("v@:"),
      Queue::property<"lastSentTrack", "setLastSentTrack:">(),
      Queue::hook<"step", void()>::after<nothing>(),  // the same hook again
  });
  struct Row {
    const char* line;  // as ondeck-host --report prints it
    StepOutcome outcome;
  };
  const Row kExpected[] = {
      {"after TestReportQueue step v@: then nothing installed", StepOutcome::kInstalled},
      {"after TestReportQueue take: v@:i then nothing not installed: signature differs (the app "
       "declares v@:q)",
       StepOutcome::kSignatureDiffers},
      {"after TestReportQueue noSuchMethod v@: then nothing not installed: method missing",
       StepOutcome::kMethodMissing},
      {"after TestReportAbsent step v@: then nothing not installed: class missing",
       StepOutcome::kClassMissing},
      {"added method TestReportQueue fetchOndeck v@: by addedFetch not installed: the app's own "
       "method kept",
       StepOutcome::kKeptAppsOwnMethod},
      {"added method TestReportQueue skipNext v@: by addedFetch installed",
       StepOutcome::kInstalled},
      {"property TestReportQueue lastSentTrack/setLastSentTrack: @ installed",
       StepOutcome::kInstalled},
      {"after TestReportQueue step v@: then nothing not installed: already hooked",
       StepOutcome::kAlreadyHooked},
  };
  ASSERT_EQ(report.steps.size(), std::size(kExpected));
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(report.steps[i].line(), kExpected[i].line);
    EXPECT_EQ(report.steps[i].outcome, kExpected[i].outcome);
  }
  EXPECT_FALSE(report.allInstalled());
  // The refused second hook left the first in place: one hook, not a loop.
  using Step = Queue::hook<"step", void()>;
  EXPECT_EQ(Step::previous, appsOwnStep);
}

signed char appPick(id, SEL, unsigned long long index) {
  return index == 7 ? 'y' : 'n';
}
long long gActionSaw = -1;
void sawPick(id, long long index) {
  gActionSaw = index;
}

using Picker = Host<"TestReportPicker">;

TEST(TheInstallReport, NamesTheAppsEncodingWhereTheHookAcceptedAnother) {
  Class cls = ClassBuilder("TestReportPicker", "NSObject")
                  .method<&appPick>("pick:", "c@:Q")
                  .method<&appTake>("take:", "v@:q")
                  .build();
  adapters::InstallReport report = installSteps({
      Picker::hook<"pick:", BOOL(long long)>::after<sawPick>(),  // "c@:Q" read as "B@:q"
      Picker::hook<"take:", void(long long)>::after<nothing>(),
  });
  ASSERT_EQ(report.steps.size(), 2u);
  EXPECT_EQ(report.steps[0].line(),
            "after TestReportPicker pick: B@:q then sawPick installed (the app's c@:Q accepted: "
            "the same sizes and registers)");
  EXPECT_EQ(report.steps[1].line(), "after TestReportPicker take: v@:q then nothing installed");
  EXPECT_TRUE(report.allInstalled());
  // The app calls its method with its own types; the hook passes them on.
  Ref<> picker = msgSend<Ref<>>(cls, "new"_sel);
  EXPECT_EQ(msgSend<signed char>(picker, "pick:"_sel, 7ULL), 'y');
  EXPECT_EQ(gActionSaw, 7);
}

Ref<> appMake(id self, SEL) {
  return Ref<>(self);
}
long long appCount(id, SEL) {
  return 1;
}
bool isNext(id, long long) {
  return true;
}
void adjust(id, long long&) {}
constexpr long long kDepth = 7;
using Kinds = Host<"TestReportKinds">;

TEST(TheInstallReport, NamesEachStepsKindAndWhatTheAdaptersCodeDoesThere) {
  ClassBuilder("TestReportKinds", "NSObject")
      .method<&appStep>("step", "v@:")
      .method<&appTake>("take:", "v@:q")
      .method<&appTake>("pass:", "v@:q")
      .method<&appMake>("make", "@@:")
      .method<&appCount>("count", "q@:")
      .method<&appStep>("stop", "v@:")
      .method<&appStep>("finish", "v@:")
      .build();
  adapters::InstallReport report = installSteps({
      Kinds::hook<"take:", void(long long)>::before<adjust>(),
      Kinds::hook<"step", void()>::after<nothing>(),
      Kinds::hook<"pass:", void(long long)>::conditional<isNext, nothing>(),
      Kinds::hook<"make", Ref<>()>::initialiser<nothing>(),
      Kinds::hook<"count", long long()>::returns<kDepth>(),
      Kinds::hook<"stop", void()>::returnsAtOnce(),
      Kinds::hook<"finish", void()>::deallocation<nothing>(),
      Kinds::method<"fetchOndeck", addedFetch>("v@:"),
      Kinds::intProperty<"token", "setToken:">(),
  });
  const char* kExpected[] = {
      "before TestReportKinds take: v@:q first adjust installed",
      "after TestReportKinds step v@: then nothing installed",
      "conditional TestReportKinds pass: v@:q if isNext then nothing installed",
      "initialiser TestReportKinds make @@: then nothing installed",
      "returns TestReportKinds count q@: gives 7 installed",
      "returns TestReportKinds stop v@: at once installed",
      "deallocation TestReportKinds finish v@: first nothing installed",
      "added method TestReportKinds fetchOndeck v@: by addedFetch installed",
      "property TestReportKinds token/setToken: i installed",
  };
  ASSERT_EQ(report.steps.size(), std::size(kExpected));
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    EXPECT_EQ(report.steps[i].line(), kExpected[i]);
  }
}

using Chooser = Host<"TestReportChooser">;

TEST(TheInstallReport, HoldsOnlyTheChosenWaysSteps) {
  ClassBuilder("TestReportChooser", "NSObject").method<&appStep>("step", "v@:").build();
  const adapters::Step steps[] = {
      Chooser::method<"always", addedFetch>("v@:"),
      Chooser::method<"first", addedFetch>("v@:").only("first"),
      Chooser::method<"second", addedFetch>("v@:").only("second"),
  };
  adapters::InstallReport report = installSteps(steps, "second");
  EXPECT_EQ(report.way, "second");
  ASSERT_EQ(report.steps.size(), 2u);
  EXPECT_EQ(report.steps[0].selector, "always");
  EXPECT_EQ(report.steps[1].selector, "second");
  EXPECT_TRUE(report.allInstalled());
  Class cls = objc_getClass("TestReportChooser");
  EXPECT_FALSE(class_respondsToSelector(cls, "first"_sel)) << "the other way's step";
  EXPECT_EQ(report.text(),
            "adapter  way second\n"
            "added method TestReportChooser always v@: by addedFetch installed\n"
            "added method TestReportChooser second v@: by addedFetch installed\n");
}

}  // namespace
