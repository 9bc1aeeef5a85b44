// The install report, seen from outside the app. Once the adapter has
// installed, the library posts what it installed as a distributed
// notification of its own, and posts it again whenever a receiver asks:
//
//   notification  "se.quillstone.ondeck/installReport", object: the bundle identifier
//   user info     {"app": BUNDLE, "name": the app's name, "way": the way chosen (when
//                  the adapter has two), "installed": steps installed, "steps": [
//                    {"kind": "after", "added method", "handlers", ... (describe(StepKind)),
//                     "class": ..., "selector": ... ("" for handlers registered at load),
//                     "types": ..., "action": what the adapter does there (when it says),
//                     "outcome": "installed" or "not installed: WHY",
//                     "detail": the app's own encoding, where it is not the step's}, ...]}
//   requests      the Darwin notifications "se.quillstone.ondeck/report/BUNDLE"
//                  (this app) and "se.quillstone.ondeck/report" (every app)
//
//   publishInstallReport(report);   // after installSteps, on the loading thread
//
// The first post is made before publishInstallReport returns. Requests are
// coalesced: a request that comes while a post is due adds nothing, and
// posts are at least kReportInterval apart, so a flood of requests costs the
// app one post per interval and nothing more. Requests and their posts run
// on a serial queue of the library's own, never on the app's main queue.
// Nothing here raises into the app.
#pragma once

#include <chrono>

#include "adapters/framework/report.h"

namespace adapters {

inline constexpr const char* kInstallReportName = "se.quillstone.ondeck/installReport";
inline constexpr const char* kReportRequestName = "se.quillstone.ondeck/report";
// The shortest time between two posts of the report.
inline constexpr std::chrono::milliseconds kReportInterval{1000};

// Posts the report of the running app now, and again on each request (at
// most once per kReportInterval). Call once per process: the report and the
// registrations last as long as the process.
void publishInstallReport(const InstallReport& report);

}  // namespace adapters
