#include "adapters/report_notice.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dispatch/dispatch.h"
#include "foundation/Foundation.h"
#include "foundation/ns_cast.h"
#include "notify/notify.h"
#include "objc/block.h"
#include "objc/runtime.h"

namespace adapters {

namespace {

// What the report's posts share. Made once, never freed: requests may come
// until the process ends.
struct Publisher {
  Ref<NSString> bundle;
  Ref<> userInfo;
  dispatch_queue_t queue;
  // After the first post, used on `queue` only.
  bool due = false;                                  // a post is scheduled
  std::chrono::steady_clock::time_point lastPost{};  // when the latest post was made
};

Ref<NSString> text(const std::string& s) {
  return NSString::make(s);
}

void post(Publisher* p) {
  try {
    id center =
        msgSend<Ref<>>(objc_getClass("NSDistributedNotificationCenter"), "defaultCenter"_sel);
    msgSend<void>(center, "postNotificationName:object:userInfo:"_sel, text(kInstallReportName),
                  p->bundle, p->userInfo);
  } catch (...) {
    // A bus that refuses the post leaves the app as it is.
  }
  p->lastPost = std::chrono::steady_clock::now();
}

// A request came (on p->queue): one post, no sooner than kReportInterval
// after the last; requests meanwhile are folded into it.
void requested(Publisher* p) {
  if (p->due) return;
  p->due = true;
  auto wait = p->lastPost + kReportInterval - std::chrono::steady_clock::now();
  int64_t ns =
      std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count());
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, ns), p->queue, makeBlock<void()>([p] {
                                                                   p->due = false;
                                                                   post(p);
                                                                 }).get());
}

// The report's user info, for the app of that bundle identifier.
Ref<> installReportUserInfo(const InstallReport& report, NSString* bundle) {
  std::vector<Ref<>> steps;
  long installed = 0;
  for (const StepReport& s : report.steps) {
    if (s.installed()) ++installed;
    Ref<NSMutableDictionary> step = NSMutableDictionary::make({
        {"kind"_ns, text(describe(s.kind))},
        {"class"_ns, text(s.className)},
        {"selector"_ns, text(s.selector)},
        {"types"_ns, text(s.types)},
        {"outcome"_ns, text(describe(s.outcome))},
    });
    if (!s.action.empty()) step->set("action"_ns, text(s.action));
    if (!s.detail.empty()) step->set("detail"_ns, text(s.detail));
    steps.push_back(step);
  }
  Ref<NSMutableDictionary> info = NSMutableDictionary::make({
      {"app"_ns, bundle},
      {"name"_ns, text(report.app)},
      {"installed"_ns, NSNumber::withLongLong(installed)},
      {"steps"_ns, NSArray::make(std::move(steps))},
  });
  if (!report.way.empty()) info->set("way"_ns, text(report.way));
  return info;
}

}  // namespace

void publishInstallReport(const InstallReport& report) {
  try {
    Ref<> mainBundle = msgSend<Ref<>>(objc_getClass("NSBundle"), "mainBundle"_sel);
    Ref<> identifier = msgSend<Ref<>>(mainBundle, "bundleIdentifier"_sel);
    NSString* bundle = ns_cast<NSString>(identifier);
    if (!bundle) return;
    auto* p =
        new Publisher{bundle, installReportUserInfo(report, bundle),
                      dispatch_queue_create("se.quillstone.ondeck.report", DISPATCH_QUEUE_SERIAL)};
    post(p);
    Ref<Block> handler = makeBlock<void(int)>([p](int) { requested(p); });
    std::string own = std::string(kReportRequestName) + "/" + bundle->str();
    int token = NOTIFY_TOKEN_INVALID;
    notify_register_dispatch(own.c_str(), &token, p->queue, handler.get());
    notify_register_dispatch(kReportRequestName, &token, p->queue, handler.get());
  } catch (...) {
    // Nothing the report needs may make the library raise into the app.
  }
}

}  // namespace adapters
