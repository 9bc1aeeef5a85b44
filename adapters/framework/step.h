// One step of an adapter's installation: a hook, an added method or an added
// property on a host class named at run time. An adapter lists its steps in
// one table, in the order they are installed, and hands the table to install().
//
//   install({
//       PlayQueue::hook<"setIsShuffled:keepSameSong:", void(BOOL, BOOL)>::after<fetchOndeck>(),
//       PlayQueue::method<"fetchOndeck", fetchOndeck>("v@:"),
//       PlayQueue::property<"lastSentTrack", "setLastSentTrack:">(),
//   });
//
// Steps are made by the templates of host.h. A class that the app lacks, or
// a hook on a selector that the class does not answer, changes nothing: the
// adapter then stays without effect in that app. Threading: install() runs
// on the loading thread, once per step.
#pragma once

#include <initializer_list>

#include "objc/objc.h"

namespace adapters {

struct Step {
  enum class Kind { kHook, kMethod, kProperty };
  Kind kind;                     // what the step installs
  const char* className;         // the host class, looked up by name at install time
  const char* selector;          // hooked or added selector; a property's getter
  const char* types;             // a method's type encoding (of the hooked method as the
                                 // hook expects it); a property's type code
  IMP imp;                       // the replacement, the added method, or the getter
  IMP* previous = nullptr;       // a hook's previous-implementation slot
  const char* setter = nullptr;  // a property's setter selector
  IMP setterImp = nullptr;       // a property's setter
};

// Installs the steps in their order.
void install(std::initializer_list<Step> steps);

}  // namespace adapters
