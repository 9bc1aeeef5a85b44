// Instances: allocation, reference counting and the root dealloc.
#include <cstdlib>
#include <new>

#include "objc/message.h"
#include "objc/runtime_internal.h"

using objc::kDeallocating;
using objc::kImmortal;

void objc::lastReferenceReleased(id obj) {
  // A dealloc that retains and releases its object brings the count back to
  // zero: the flag makes sure dealloc is sent once.
  uint32_t before = obj->flags_.fetch_or(kDeallocating, std::memory_order_acq_rel);
  if (before & kDeallocating) return;
  msgSend<void>(obj, "dealloc"_sel);
}

bool objc_tryRetain(id obj) {
  if (!obj) return false;
  if (obj->flags_.load(std::memory_order_relaxed) & kImmortal) return true;
  uint32_t r = obj->refs_.load(std::memory_order_relaxed);
  do {
    if (r == 0 || (obj->flags_.load(std::memory_order_acquire) & kDeallocating)) return false;
  } while (!obj->refs_.compare_exchange_weak(r, r + 1, std::memory_order_acq_rel));
  return true;
}

void objc_makeImmortal(id obj) {
  if (obj) obj->flags_.fetch_or(kImmortal, std::memory_order_acq_rel);
}

Ref<> class_createInstance(Class cls, size_t extraBytes) {
  if (!cls || cls->isMeta) return nil;
  size_t size = cls->instanceSize + extraBytes;
  void* raw = std::calloc(1, size < sizeof(objc_object) ? sizeof(objc_object) : size);
  if (!raw) throw std::bad_alloc();
  id obj = static_cast<id>(raw);
  if (cls->cxxConstruct) cls->cxxConstruct(obj);
  obj->isa = cls;
  obj->refs_.store(1, std::memory_order_relaxed);
  obj->flags_.store(0, std::memory_order_relaxed);
  obj->side_.store(nullptr, std::memory_order_relaxed);
  return Ref<>::adopt(obj);
}

void object_dispose(id obj) {
  if (!obj || (obj->flags_.load(std::memory_order_relaxed) & kImmortal)) return;
  // Associations go first, then weak references are zeroed (inside
  // disposeSideData), then object ivars and C++ members, then the memory.
  objc::disposeSideData(obj);
  objc::releaseObjectIvars(obj);
  if (Class cls = obj->isa; cls && cls->cxxDestruct) cls->cxxDestruct(obj);
  std::free(obj);
}
