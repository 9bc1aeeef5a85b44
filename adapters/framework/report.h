// What an adapter's installation did, step by step: the adapter never prints
// inside the app, so tests and tools read this instead.
//
//   InstallReport r = installSteps(steps());
//   for (const StepReport& s : r.steps) if (!s.installed()) ...;
//   std::cout << r.text();    // one line per step, as ondeck-host --report prints it
//
// "installed" is checked, not assumed: after a hook, the class's method runs
// the replacement; after an added method or property, the class answers the
// selector with the adapter's implementation; handlers registered at load
// are registered with the client bridge.
#pragma once

#include <string>
#include <vector>

namespace adapters {

// What a step installs. The hook kinds name what the hook does around the
// app's own implementation (host.h); kHandlers is the adapter's pair of
// control handlers, registered at load or by a hook per instance.
enum class StepKind {
  kBefore,        // First(self, args&...), then the app's method
  kAfter,         // the app's method, then Then(self[, args...])
  kConditional,   // the app's method, then Then(self) when Test(self[, args...])
  kInitialiser,   // the app's initialiser, then Then(the object it returned)
  kReturns,       // never the app's method: a value, or nothing
  kDeallocation,  // First(self), then the app's dealloc
  kMethod,        // an added method
  kProperty,      // an added property (getter and setter)
  kHandlers,      // the skip and update handlers
};

enum class StepOutcome {
  kInstalled,          // in place, and checked
  kClassMissing,       // the app has no class of that name
  kMethodMissing,      // a hook's method: the class does not answer the selector
  kSignatureDiffers,   // a hook's method: the app declares other types than the hook expects
  kAlreadyHooked,      // a hook whose slot is already filled: hooking again would loop
  kKeptAppsOwnMethod,  // an added method or property accessor the class already has itself
};

struct StepReport {
  StepKind kind;
  std::string className;
  std::string selector;  // a property: "getter/setter"; handlers at load: empty
  std::string types;     // as the step expects them
  std::string action;    // what the adapter's code does there, e.g. "then sendsFetchOndeck"
  StepOutcome outcome;
  std::string detail;  // the app's own encoding, where it is not the hook's

  bool installed() const { return outcome == StepOutcome::kInstalled; }
  // "after ANGPlayQueue setIsShuffled:keepSameSong: v@:BB then sendsFetchOndeck installed"
  std::string line() const;
};

struct InstallReport {
  std::string app;                // the app's display name
  std::string way;                // the way chosen, for adapters that have two; else empty
  std::vector<StepReport> steps;  // in installation order

  bool allInstalled() const;
  // The adapter's line, then one line per step.
  std::string text() const;
};

const char* describe(StepOutcome outcome);
const char* describe(StepKind kind);

}  // namespace adapters
