// The one object of a kind that a simulated app hands out from a class
// method (its shared instance, its current queue, its app delegate), set by
// the app's driver and read from any thread.
//
//   hosts::SharedObject gShared;                  // at namespace scope
//   Ref<> sharedInstance(Class, SEL) { return gShared.get(); }
//   gShared.set(manager);                         // the driver, at launch
//
// The slot itself is never freed, so that the app's objects may still ask
// for it while the process exits.
#pragma once

#include <mutex>
#include <utility>

#include "objc/objc.h"

namespace hosts {

class SharedObject {
 public:
  SharedObject() : state_(new State()) {}
  SharedObject(const SharedObject&) = delete;
  SharedObject& operator=(const SharedObject&) = delete;

  // The object, or nil while none is set.
  Ref<> get() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->value;
  }
  // Replaces the object (nil: none); the one it held is released outside the lock.
  void set(id value) {
    Ref<> old;
    std::lock_guard<std::mutex> hold(state_->lock);
    old = std::exchange(state_->value, Ref<>(value));
  }
  // Sets the object unless one is set already; the one held afterwards. (An
  // app that makes its shared instance on first use makes it outside the
  // lock, and the first one made stays.)
  Ref<> setIfEmpty(id value) {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (!state_->value) state_->value = value;
    return state_->value;
  }
  // Clears the slot if it still holds `value`.
  void clearIf(id value) {
    Ref<> old;
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->value.get() == value) old = std::exchange(state_->value, Ref<>());
  }

 private:
  struct State {
    std::mutex lock;
    Ref<> value;
  };
  State* state_;  // never freed (see above)
};

}  // namespace hosts
