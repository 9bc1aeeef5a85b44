// One step of an adapter's installation: a hook, an added method or an added
// property on a host class named at run time. An adapter keeps its steps in
// one table, in the order they are installed; the table is data that tests
// and tools read (steps()), and install() carries it out and reports on it:
//
//   std::span<const Step> steps() {
//     static const Step kSteps[] = {
//         PlayQueue::hook<"setIsShuffled:keepSameSong:", void(BOOL, BOOL)>::after<fetchOndeck>(),
//         PlayQueue::method<"fetchOndeck", fetchOndeck>("v@:"),
//         PlayQueue::property<"lastSentTrack", "setLastSentTrack:">(),
//     };
//     return kSteps;
//   }
//   InstallReport install() { ...; return installSteps(steps()); }
//
// Steps are made by the templates of host.h. An adapter that chooses between
// two ways of installing at load tags the steps of each way with its name
// (`.only("coordinator")`) and installs the untagged steps and those of the
// chosen way. Threading: steps are installed on the loading thread.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "adapters/framework/report.h"
#include "objc/objc.h"

namespace adapters {

struct Step {
  using Kind = StepKind;
  Kind kind;                     // what the step installs
  const char* className;         // the host class, looked up by name at install time
  const char* selector;          // hooked or added selector; a property's getter
  const char* types;             // a method's type encoding (of the hooked method as the
                                 // hook expects it); a property's type code
  IMP imp;                       // the replacement, the added method, or the getter
  IMP* previous = nullptr;       // a hook's previous-implementation slot
  const char* setter = nullptr;  // a property's setter selector
  IMP setterImp = nullptr;       // a property's setter
  const char* way = nullptr;     // the way of installing it belongs to; null: every way

  // The same step, installed only in the way `name`.
  constexpr Step only(const char* name) const {
    Step s = *this;
    s.way = name;
    return s;
  }
  // Whether the step belongs to the way `chosen` ("" or null: the adapter has one way).
  bool inWay(std::string_view chosen) const { return !way || chosen == way; }
};

// Installs the steps that belong to `way`, in their order, and says how each went.
InstallReport installSteps(std::span<const Step> steps, std::string_view way = {});
inline InstallReport installSteps(std::initializer_list<Step> steps, std::string_view way = {}) {
  return installSteps(std::span<const Step>(steps.begin(), steps.size()), way);
}

}  // namespace adapters
