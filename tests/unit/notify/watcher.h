// A runtime object that observes notifications with a selector ("noted:")
// and hands each one to a C++ function.
#pragma once

#include <functional>

#include "notifications/NSNotification.h"
#include "objc/NSObject.h"
#include "objc/class_builder.h"

namespace notify_test {

struct Watcher : objc_object {
  std::function<void(NSNotification*)> onNote;

  static void noted(Watcher* self, SEL, id note) {
    if (self->onNote) self->onNote(ns_cast<NSNotification>(note));
  }
  static Class cls() {
    static const Class c = ClassBuilder("NotifyTestWatcher", "NSObject")
                               .storage<Watcher>()
                               .method<&Watcher::noted>("noted:", "v@:@")
                               .build();
    return c;
  }
  static Ref<Watcher> make(std::function<void(NSNotification*)> f) {
    Ref<Watcher> w = ref_cast<Watcher>(class_createInstance(cls(), 0));
    w->onNote = std::move(f);
    return w;
  }
};

}  // namespace notify_test
