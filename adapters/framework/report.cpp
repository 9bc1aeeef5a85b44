#include "adapters/framework/report.h"

#include <algorithm>

namespace adapters {

const char* describe(StepOutcome outcome) {
  switch (outcome) {
    case StepOutcome::kInstalled:
      return "installed";
    case StepOutcome::kClassMissing:
      return "not installed: class missing";
    case StepOutcome::kMethodMissing:
      return "not installed: method missing";
    case StepOutcome::kSignatureDiffers:
      return "not installed: signature differs";
    case StepOutcome::kAlreadyHooked:
      return "not installed: already hooked";
    case StepOutcome::kKeptAppsOwnMethod:
      return "not installed: the app's own method kept";
  }
  // Reached only by a value outside the enum; without a default case, compilers can warn about an
  // unhandled outcome.
  return "?";
}

const char* describe(StepKind kind) {
  switch (kind) {
    case StepKind::kBefore:
      return "before";
    case StepKind::kAfter:
      return "after";
    case StepKind::kConditional:
      return "conditional";
    case StepKind::kInitialiser:
      return "initialiser";
    case StepKind::kReturns:
      return "returns";
    case StepKind::kDeallocation:
      return "deallocation";
    case StepKind::kMethod:
      return "added method";
    case StepKind::kProperty:
      return "property";
    case StepKind::kHandlers:
      return "handlers";
  }
  return "?";
}

std::string StepReport::line() const {
  std::string out = std::string(describe(kind)) + " " + className;
  for (const std::string* part : {&selector, &types, &action}) {
    if (!part->empty()) out += " " + *part;
  }
  out += std::string(" ") + describe(outcome);
  if (!detail.empty()) out += " (" + detail + ")";
  return out;
}

bool InstallReport::allInstalled() const {
  // An empty list gives true as well, so a report without steps counts as installed.
  return std::all_of(steps.begin(), steps.end(), [](const StepReport& s) { return s.installed(); });
}

std::string InstallReport::text() const {
  std::string out = "adapter " + app + (way.empty() ? "" : " way " + way) + "\n";
  for (const StepReport& s : steps) out += s.line() + "\n";
  return out;
}

}  // namespace adapters
