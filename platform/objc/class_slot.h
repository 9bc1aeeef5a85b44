// A class reached by name when first needed, and remembered once found.
//
//   objc::ClassSlot gDownloader{"ANGImageDownloader"};
//   Ref<> shared = msgSend<Ref<>>(gDownloader.get(), "sharedInstance"_sel);
//
//   Class playQueueClass() { return namedClass<"ANGPlayQueue">(); }   // one slot per name
//
// While the lookup yields nil nothing is stored and the next get() looks
// again, so a class that is registered after the first use is still found
// (a `static Class c = objc_getClass(...)` would keep nil for good). Several
// functions may share one slot. Threading: get() may be called from any
// thread; a slot lives for the process.
#pragma once

#include <atomic>

#include "objc/message.h"
#include "objc/objc.h"

namespace objc {

class ClassSlot {
 public:
  constexpr explicit ClassSlot(const char* name) : name_(name) {}
  ClassSlot(const ClassSlot&) = delete;
  ClassSlot& operator=(const ClassSlot&) = delete;

  // The class, or nil while the runtime has none of that name.
  Class get() {
    Class cls = cls_.load(std::memory_order_acquire);
    if (cls) return cls;
    cls = objc_getClass(name_);
    if (cls) cls_.store(cls, std::memory_order_release);
    return cls;
  }
  const char* name() const { return name_; }

 private:
  const char* name_;                 // the class's runtime name; a literal
  std::atomic<Class> cls_{nullptr};  // the class once found
};

// The class of that name, through one slot per name for the process.
template <SelectorName Name>
Class namedClass() {
  static ClassSlot slot{Name.s};
  return slot.get();
}

}  // namespace objc
