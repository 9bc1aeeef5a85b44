// One step of an adapter's installation: a hook, an added method or an added
// property on a host class named at run time, or the adapter's pair of
// control handlers. An adapter keeps its steps in one table, in the order
// they are installed; the table is data that tests and tools read (steps()),
// and install() carries it out and reports on it:
//
//   std::span<const Step> steps() {
//     static const Step kSteps[] = {
//         PlayQueue::handlers<skipHandler, updateHandler>(),
//         PlayQueue::hook<"setIsShuffled:keepSameSong:", void(BOOL, BOOL)>::after<fetchOndeck>(),
//         PlayQueue::method<"fetchOndeck", fetchOndeck>("v@:"),
//         PlayQueue::property<"lastSentTrack", "setLastSentTrack:">(),
//     };
//     return kSteps;
//   }
//   InstallReport install() { return installSteps(steps()); }
//
// Steps are made by the templates of host.h. An adapter that chooses between
// two ways of installing at load tags the steps of each way with its name
// (`.only("coordinator")`) and installs the untagged steps and those of the
// chosen way. Threading: steps are installed on the loading thread.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "adapters/framework/report.h"
#include "objc/objc.h"

namespace adapters {

// An adapter's pair of control handlers, as its table names them. A pair is
// registered at load by its own step (Host::handlers), or by a hook per
// instance of the home object (HookSite::handlersHolding, handlersWithTokens).
struct HandlerPair {
  const char* skip;          // the skip action's name; null: a skip request does nothing
  const char* update;        // the update action's name; null: none
  const char* registration;  // how the pair is registered, e.g. "at load"
  void (*registerAtLoad)();  // registers the pair; null for a pair a hook registers
};

struct Step {
  using Kind = StepKind;
  Kind kind;                       // what the step installs
  const char* className;           // the host class, looked up by name at install time; for
                                   // handlers, the class of the home object they reach
  const char* selector = nullptr;  // hooked or added selector; a property's getter
  const char* types = nullptr;     // a method's type encoding (of the hooked method as the
                                   // hook expects it); a property's type code
  IMP imp = nullptr;               // the replacement, the added method, or the getter
  IMP* previous = nullptr;         // a hook's previous-implementation slot
  const char* setter = nullptr;    // a property's setter selector
  IMP setterImp = nullptr;         // a property's setter
  const char* way = nullptr;       // the way of installing it belongs to; null: every way
  const char* action = nullptr;    // the adapter's function the step runs (an added method's,
                                   // a hook's Then or First), or the value a hook returns
  const char* test = nullptr;      // a conditional hook's Test
  const HandlerPair* handlers = nullptr;  // a handlers step's pair

  // The same step, installed only in the way `name`.
  constexpr Step only(const char* name) const {
    Step s = *this;
    s.way = name;
    return s;
  }
  // Whether the step belongs to the way `chosen` ("" or null: the adapter has one way).
  bool inWay(std::string_view chosen) const { return !way || chosen == way; }
  // Whether it hooks one of the app's methods (a handlers step may).
  bool hooks() const { return previous != nullptr; }
};

// Whether an adapter with these steps takes the receiver's skip requests: a
// pair of its handlers has a skip action.
bool takesSkips(std::span<const Step> steps);

// What a step's own code does, as the report shows it: "then sendsFetchOndeck",
// "if removesNext then sendsFetchOndeck", "skip none, update updateHandler, at load".
std::string describeAction(const Step& step);

// Installs the steps that belong to `way`, in their order, and says how each went.
InstallReport installSteps(std::span<const Step> steps, std::string_view way = {});
inline InstallReport installSteps(std::initializer_list<Step> steps, std::string_view way = {}) {
  return installSteps(std::span<const Step>(steps.begin(), steps.size()), way);
}

}  // namespace adapters
