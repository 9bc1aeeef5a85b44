// The install reports that apps post, as the receiver reads them: what the
// event holds, and what it makes of a report that is not what it should be.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/Foundation.h"
#include "tools/ondeck-receiver/install_report.h"

namespace {

// Feeds install reports, built as Foundation dictionaries, to describeInstallReport() and checks
// the JSON event that comes back. A well-formed report gives a "report" event, which
// reportSummary() turns into one sentence; a malformed one gives an "error" event with the reason.
// This helper makes a step with the five fields a plain hook has, and report() wraps steps into a
// whole report. Tests that need an odd step or report build the dictionary by hand.
Ref<> step(const char* selector, const char* outcome) {
  return NSDictionary::of({{"kind"_ns, "hook"_ns},
                           {"class"_ns, "PlayerVC"_ns},
                           {"selector"_ns, NSString::make(selector)},
                           {"types"_ns, "v@:"_ns},
                           {"outcome"_ns, NSString::make(outcome)}});
}

// Both arguments are plain `id`, so that the error cases can pass a number as the app or strings
// as steps.
Ref<> report(id app, id steps) {
  return NSDictionary::of({{"app"_ns, app}, {"name"_ns, "Saavn"_ns}, {"steps"_ns, steps}});
}

TEST(InstallReportEvent, HoldsEveryStepAndCountsTheInstalledOnesItself) {
  // The one step here with the optional `action` and `detail`, which must come through to the
  // event; the two steps from step() show that they are left out when absent.
  Ref<> detailed = NSMutableDictionary::make(
      {{"kind"_ns, "hook"_ns},
       {"class"_ns, "PlayerVC"_ns},
       {"selector"_ns, "refresh:"_ns},
       {"types"_ns, "v@:B"_ns},
       {"action"_ns, "then sendsFetchOndeck"_ns},
       {"outcome"_ns, "installed"_ns},
       {"detail"_ns, "the app's v@:c accepted: the same sizes and registers"_ns}});
  // Two of the three steps have the outcome "installed", so the event must say 2, not the 99 given
  // here.
  Ref<NSMutableDictionary> info = NSMutableDictionary::make(
      {{"app"_ns, "com.Saavn.Saavn"_ns},
       {"installed"_ns, NSNumber::withLongLong(99)},  // the sender's count is not taken
       {"way"_ns, "player"_ns},
       {"steps"_ns, NSArray::of({step("play:", "installed"), detailed.get(),
                                 step("shuffle:", "not installed: method missing")})}});
  nlohmann::ordered_json line = receiver::describeInstallReport(info);
  // The order of keys matters only in the text, so it is checked on the dump. rfind() with
  // position 0 can match only at the start, which makes this a "begins with" test.
  EXPECT_EQ(line.dump().rfind(R"({"event":"report","app":"com.Saavn.Saavn","way":"player",)", 0),
            0u)
      << "the line begins with its event, as every line does: " << line.dump();
  // A plain json compares objects without regard to the order of their keys, so the expected text
  // below may list them in another order than the event does.
  nlohmann::json e = line;
  EXPECT_EQ(e, nlohmann::json::parse(R"({"event":"report","app":"com.Saavn.Saavn","way":"player",
      "installed":2,"steps":[
      {"kind":"hook","class":"PlayerVC","selector":"play:","types":"v@:","outcome":"installed"},
      {"kind":"hook","class":"PlayerVC","selector":"refresh:","types":"v@:B","outcome":"installed",
       "action":"then sendsFetchOndeck",
       "detail":"the app's v@:c accepted: the same sizes and registers"},
      {"kind":"hook","class":"PlayerVC","selector":"shuffle:","types":"v@:",
       "outcome":"not installed: method missing"}]})"));
  // The summary counts the installed steps and then names the one that failed, with its outcome
  // word for word.
  EXPECT_EQ(receiver::reportSummary(e),
            "2 of 3 steps installed; hook PlayerVC shuffle: not installed: method missing");
}

TEST(InstallReportEvent, SummarisesACompleteReport) {
  struct Row {
    size_t steps;
    const char* summary;
  };
  // Zero, one and many steps each have a wording of their own.
  const Row kCases[] = {
      {0, "no steps to install"}, {1, "the 1 step installed"}, {13, "all 13 steps installed"}};
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.steps);
    std::vector<Ref<>> steps;
    // The steps are all alike, and each still counts: thirteen equal ones give "all 13 steps
    // installed".
    for (size_t i = 0; i < row.steps; ++i) steps.push_back(step("play:", "installed"));
    nlohmann::json e =
        receiver::describeInstallReport(report("com.Saavn.Saavn"_ns, NSArray::make(steps)));
    // Stops here on an error event, since a summary of it would say nothing about the wording.
    ASSERT_EQ(e["event"], "report") << e;
    EXPECT_EQ(receiver::reportSummary(e), row.summary);
  }
}

TEST(InstallReportEvent, AReportThatIsNotWhatItShouldBeIsAnError) {
  // One byte over the limit. The expected reasons below spell the limits out as 1024 and 256, so a
  // change to either constant needs a change there too.
  std::string longText(receiver::kMaxReportText + 1, 'x');
  // Every element refers to the same step, which is valid, so only their number can be at fault.
  std::vector<Ref<>> tooMany(receiver::kMaxReportSteps + 1, step("play:", "installed"));
  Ref<> noOutcome = NSDictionary::of({{"kind"_ns, "hook"_ns},
                                      {"class"_ns, "C"_ns},
                                      {"selector"_ns, "s"_ns},
                                      {"types"_ns, "v@:"_ns}});
  // A step may go without `detail`, but one that is there must be a string.
  Ref<> numberDetail = NSDictionary::of({{"kind"_ns, "hook"_ns},
                                         {"class"_ns, "C"_ns},
                                         {"selector"_ns, "s"_ns},
                                         {"types"_ns, "v@:"_ns},
                                         {"outcome"_ns, "installed"_ns},
                                         {"detail"_ns, NSNumber::withLongLong(1)}});
  struct Row {
    const char* name;
    Ref<> info;
    const char* app;  // in the error; null: absent
    const char* reason;
  };
  // Each row has a single fault, so the reason shows which check caught it. Steps are numbered
  // from 1: the row whose second step lacks an outcome expects "step 2", and one bad step refuses
  // the whole report.
  const Row kCases[] = {
      {"nothing", nil, nullptr, "the report is not a dictionary"},
      {"an array", NSArray::of({}), nullptr, "the report is not a dictionary"},
      {"no app", NSDictionary::of({{"steps"_ns, NSArray::of({})}}), nullptr, "app is missing"},
      {"an app that is a number", report(NSNumber::withLongLong(7), NSArray::of({})), nullptr,
       "app is not a string"},
      {"an app with a space", report("com.example app"_ns, NSArray::of({})), nullptr,
       "app is not a bundle identifier"},
      {"no steps", NSDictionary::of({{"app"_ns, "com.a.b"_ns}}), "com.a.b",
       "steps is missing or not an array"},
      {"too many steps", report("com.a.b"_ns, NSArray::make(tooMany)), "com.a.b",
       "more than 256 steps"},
      {"a step that is a string", report("com.a.b"_ns, NSArray::of({"x"_ns})), "com.a.b",
       "step 1: not a dictionary"},
      {"a step without its outcome",
       report("com.a.b"_ns, NSArray::of({step("a:", "installed").get(), noOutcome.get()})),
       "com.a.b", "step 2: outcome is missing"},
      {"a detail that is a number", report("com.a.b"_ns, NSArray::of({numberDetail.get()})),
       "com.a.b", "step 1: detail is not a string"},
      {"a selector too long", report("com.a.b"_ns, NSArray::of({step(longText.c_str(), "x")})),
       "com.a.b", "step 1: selector is longer than 1024 bytes"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    nlohmann::json e = receiver::describeInstallReport(row.info);
    EXPECT_EQ(e["event"], "error");
    EXPECT_EQ(e["message"], "se.quillstone.ondeck/installReport");
    // The error names the app only once the app itself has passed its checks. A number or a name
    // with a space is not echoed back, and the key is then absent rather than empty.
    if (row.app) {
      EXPECT_EQ(e["app"], row.app);
    } else {
      EXPECT_FALSE(e.contains("app"));
    }
    EXPECT_EQ(e["reason"], row.reason);
  }
}

}  // namespace
