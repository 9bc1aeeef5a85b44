/*
 * Turns the user info of a posted install report into a JSON event, and such an event into one
 * line of text. describeInstallReport reads the text fields through textAt, which throws Malformed
 * at the first fault; the catch at its end makes an error event of it, so a report is taken whole
 * or not at all. reportSummary works on the finished report event and reads the count of installed
 * steps from it.
 */
#include "tools/ondeck-receiver/install_report.h"

#include <optional>

#include "foundation/Foundation.h"
#include "foundation/ns_cast.h"

namespace receiver {
namespace {

// Thrown and caught within describeInstallReport, so it does not reach callers.
struct Malformed {
  std::string reason;
};

// The string under key: required, or nullopt when absent and optional.
std::optional<std::string> textAt(NSDictionary* d, const char* key, bool required,
                                  const std::string& where) {
  id value = d->get(NSString::make(key));
  if (!value) {
    // With required set, a normal return holds a value, which is why those callers dereference the
    // result unchecked.
    if (required) throw Malformed{where + key + " is missing"};
    return std::nullopt;
  }
  auto* s = ns_cast<NSString>(value);
  if (!s) throw Malformed{where + key + " is not a string"};
  if (s->str().size() > kMaxReportText) {
    throw Malformed{where + key + " is longer than " + std::to_string(kMaxReportText) + " bytes"};
  }
  return s->str();
}

// Printable ASCII without spaces, as bundle identifiers are.
bool isBundleIdentifier(const std::string& s) {
  if (s.empty() || s.size() > 255) return false;
  for (unsigned char c : s) {
    if (c <= ' ' || c >= 0x7f) return false;
  }
  return true;
}

}  // namespace

nlohmann::ordered_json describeInstallReport(id userInfo) {
  // Stays null until the identifier has passed its check, so an error event names the app only
  // when that name is valid.
  nlohmann::json app;
  try {
    auto* info = ns_cast<NSDictionary>(userInfo);
    if (!info) throw Malformed{"the report is not a dictionary"};
    std::string bundle = *textAt(info, "app", true, "");
    if (!isBundleIdentifier(bundle)) throw Malformed{"app is not a bundle identifier"};
    app = bundle;
    auto* steps = ns_cast<NSArray>(info->get("steps"_ns));
    if (!steps) throw Malformed{"steps is missing or not an array"};
    // Checked before the loop, so an oversized array costs no work per step.
    if (steps->items.size() > kMaxReportSteps) {
      throw Malformed{"more than " + std::to_string(kMaxReportSteps) + " steps"};
    }
    nlohmann::ordered_json e = {{"event", "report"}, {"app", bundle}};
    if (auto way = textAt(info, "way", false, "")) e["way"] = *way;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    long installed = 0;
    for (size_t i = 0; i < steps->items.size(); ++i) {
      std::string where = "step " + std::to_string(i + 1) + ": ";
      auto* step = ns_cast<NSDictionary>(steps->items[i].get());
      if (!step) throw Malformed{where + "not a dictionary"};
      nlohmann::ordered_json s;
      for (const char* key : {"kind", "class", "selector", "types", "outcome"}) {
        s[key] = *textAt(step, key, true, where);
      }
      for (const char* key : {"action", "detail"}) {
        if (auto value = textAt(step, key, false, where)) s[key] = *value;
      }
      // Only the exact text counts: "not installed: method missing" does not.
      if (s["outcome"] == "installed") ++installed;
      list.push_back(std::move(s));
    }
    e["installed"] = installed;
    e["steps"] = std::move(list);
    return e;
  } catch (const Malformed& m) {
    nlohmann::ordered_json e = {{"event", "error"}, {"message", kInstallReportName}};
    if (!app.is_null()) e["app"] = app;
    e["reason"] = m.reason;
    return e;
  }
}

// Needs a report event: at() throws on an error event, which has no steps. With 1 of 2 installed
// it gives, say, "1 of 2 steps installed; after PlayerVC shuffleTapped: not installed: method
// missing".
std::string reportSummary(const nlohmann::json& report) {
  const nlohmann::json& steps = report.at("steps");
  size_t installed = report.value("installed", 0);
  // Comes first because 0 installed of 0 steps would otherwise read "all 0 steps installed".
  if (steps.empty()) return "no steps to install";
  if (installed == steps.size()) {
    return steps.size() == 1 ? "the 1 step installed"
                             : "all " + std::to_string(steps.size()) + " steps installed";
  }
  std::string out =
      std::to_string(installed) + " of " + std::to_string(steps.size()) + " steps installed";
  for (const nlohmann::json& s : steps) {
    if (s.value("outcome", "") == "installed") continue;
    out += ";";
    for (const char* key : {"kind", "class", "selector", "outcome"}) {
      if (std::string part = s.value(key, ""); !part.empty()) out += " " + part;
    }
  }
  return out;
}

}  // namespace receiver
