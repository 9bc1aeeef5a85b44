// Private structures of the runtime, shared by its source files only.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "objc/held_lock.h"
#include "objc/message.h"
#include "objc/objc.h"

struct objc_ivar {
  std::string name;   // e.g. "_player"
  std::string types;  // e.g. "@"
  ptrdiff_t offset;   // bytes from the start of the object
  bool cxxOwned;      // a C++ member: its destructor releases it, not the runtime
};

namespace objc {

// A class's own methods. Immutable once published; a change publishes a new
// list, and the old one is kept (retired) so readers never see freed memory.
struct MethodList {
  std::vector<Method> methods;
};
struct IvarList {
  std::vector<Ivar> ivars;
};

// Per-object side data, made on demand, guarded by the object's stripe lock.
struct AssociationEntry {
  const void* key;  // compared by address
  id value;         // owned unless the policy is assign
  objc_AssociationPolicy policy;
};
struct SideData {
  WeakControl* weak = nullptr;  // shared with weak references
  std::vector<AssociationEntry> associations;
};

// What weak references share: the object while it lives, nil afterwards.
struct WeakControl {
  std::atomic<int> refs{1};  // weak references plus one for the object itself
  std::mutex lock;           // orders loads against zeroing
  id object = nullptr;       // cleared by the root dealloc
};

// A lock for very short critical sections: an uncontended lock and unlock
// are two atomic operations; a waiter yields its CPU.
class SpinLock {
 public:
  void lock() {
    while (locked_.exchange(true, std::memory_order_acquire)) {
      while (locked_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    holder_.took();
  }
  void unlock() {
    holder_.leaving();
    locked_.store(false, std::memory_order_release);
  }
  bool heldHere() const { return holder_.heldHere(); }

 private:
  std::atomic<bool> locked_{false};
  [[no_unique_address]] LockHolder holder_;
};

// The stripe lock of an object's side data (held only to read or update it).
SpinLock& sideLock(const void* obj);
// The object's side data, made if absent. Call with sideLock(obj) held.
SideData* sideDataLocked(id obj);

// The runtime's write lock: class and method tables change under it.
using RuntimeLock = HeldMutex<std::recursive_mutex>;
RuntimeLock& runtimeLock();
// Keeps a replaced method list reachable until exit.
void retire(const MethodList* list);

// A class's own method for sel, or null.
Method findOwn(Class cls, SEL sel);
// The method sel finds in cls or its superclasses, or null.
Method findInChain(Class cls, SEL sel);
// Whether cls is ancestor or one of its subclasses.
bool inheritsFrom(Class cls, Class ancestor);

// The method caches (method_cache.cpp).
//
// Fills and updates of the caches happen under the fill lock; a search that
// fills a cache happens under it too, so a method added meanwhile is never
// hidden by a stale entry. Taken after the runtime lock, never before it.
HeldMutex<std::mutex>& cacheFillLock();
// Every class and metaclass made, for updating caches. Guarded by the
// runtime lock.
std::vector<Class>& allClasses();
// The cache word of a class that has looked nothing up.
uintptr_t emptyCacheWord();
// Makes a new class or metaclass known to the cache updates. Call with the
// runtime lock held.
void addClassToCaches(Class cls);
// Brings the cache entries for sel of cls and its subclasses up to date
// after cls's methods changed. Call with the runtime lock and the cache
// fill lock held (appendMethod does).
void refreshCaches(Class cls, SEL sel);
// Points every cache entry of m at its new implementation. Call with the
// runtime lock and the fill lock held.
void refreshImplementation(Method m);
// Sets m's implementation and the cache entries that hold it; the old one.
IMP exchangeImplementation(Method m, IMP imp);
// NSObject's own respondsToSelector: implementation.
IMP rootRespondsToSelectorImp();
// Sets whether cls's respondsToSelector: is NSObject's own, which msgSend
// answers without dispatching. Call with the runtime lock held, once the
// class's superclass is set, and again whenever that may have changed.
void refreshRootRespondsToSelector(Class cls);
// The number of entries cls's cache has room for (tests).
size_t cacheCapacity(Class cls);
// How many replaced caches have been freed so far (tests).
size_t cachesFreed();
Method newMethod(SEL name, IMP imp, const char* types);
void releaseObjectIvars(id obj);
void disposeSideData(id obj);

}  // namespace objc
