// A host class reached by name when first needed, and remembered once found.
//
//   ClassSlot gDownloader{"ANGImageDownloader"};
//   Ref<> shared = msgSend<Ref<>>(gDownloader.get(), "sharedInstance"_sel);
//
// While the lookup yields nil nothing is stored and the next get() looks
// again, so a class that the app registers late is still found. Several
// functions of an adapter may share one slot. Threading: get() may be called
// from any thread; a slot lives for the process.
#pragma once

#include <atomic>

#include "objc/objc.h"

namespace adapters {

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

}  // namespace adapters
