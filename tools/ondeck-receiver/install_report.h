// The install reports that apps post (the distributed notification
// "se.quillstone.ondeck/installReport"): what the library installed in the
// app, step by step, as the receiver prints and shows it.
//
//   nlohmann::json e = receiver::describeInstallReport(userInfo);
//   // {"event":"report","app":"com.Saavn.Saavn","installed":7,"steps":[
//   //   {"kind":"after","class":"PlayerVC","selector":"shuffleTapped:","types":"v@:@",
//   //    "action":"then sendsFetchOndeck","outcome":"not installed: method missing"}, ...]}
//   receiver::reportSummary(e);   // "all 7 steps installed", or what did not install
//
// The sender is not trusted: a user info that is not what the message says,
// a bundle identifier that is not one, more than kMaxReportSteps steps or a
// text longer than kMaxReportText bytes gives {"event":"error", "message":
// the notification's name, "app" when readable, "reason"}. "installed" is
// counted here from the outcomes, not taken from the sender.
//
// Threading: pure functions, callable from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

#include "objc/objc.h"

namespace receiver {

inline constexpr const char* kInstallReportName = "se.quillstone.ondeck/installReport";
// Asks every app that runs to post its install report.
inline constexpr const char* kReportRequestName = "se.quillstone.ondeck/report";
inline constexpr size_t kMaxReportSteps = 256;
inline constexpr size_t kMaxReportText = 1024;

// The event of one install report notification, given its user info.
nlohmann::ordered_json describeInstallReport(id userInfo);

// One line for people: "all N steps installed" (N being 1: "the 1 step
// installed"), or how many did and each step that did not, "KIND CLASS
// SELECTOR OUTCOME", after "; ".
std::string reportSummary(const nlohmann::json& report);

}  // namespace receiver
