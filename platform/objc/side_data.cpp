// Side data of objects: zeroing weak references and associated objects.
#include <array>
#include <cassert>

#include "objc/message.h"
#include "objc/runtime_internal.h"

namespace objc {

SpinLock& sideLock(const void* obj) {
  // Allocated once and never deleted, so objects torn down during process exit still find their
  // locks.
  static auto* locks = new std::array<SpinLock, 64>;
  auto h = reinterpret_cast<uintptr_t>(obj);
  // Shifts bind before the xor: address 0x1230 gives 0x123 ^ 0x4 = 0x127, and the low six bits
  // pick lock 39. Unrelated objects can share a lock, and it is not recursive, so code holding one
  // must not release objects or send messages.
  return (*locks)[(h >> 4 ^ h >> 10) & 63];
}

SideData* sideDataLocked(id obj) {
  assert(sideLock(obj).heldHere());
  SideData* s = obj->side_.load(std::memory_order_acquire);
  if (!s) {
    s = new SideData;
    obj->side_.store(s, std::memory_order_release);
  }
  return s;
}

WeakControl* weakControlFor(id obj) {
  if (!obj) return nullptr;
  std::lock_guard g(sideLock(obj));
  // The flag is tested as well as the count because a dealloc that retains its object lifts the
  // count above 0 again.
  if (obj->refs_.load(std::memory_order_acquire) == 0 ||
      (obj->flags_.load(std::memory_order_acquire) & kDeallocating))
    return nullptr;
  SideData* s = sideDataLocked(obj);
  if (!s->weak) {
    s->weak = new WeakControl;
    s->weak->object = obj;
  }
  // A new control starts at 1 for the object itself, so the first weak reference brings it to 2.
  s->weak->refs.fetch_add(1, std::memory_order_relaxed);
  return s->weak;
}

void weakControlRetain(WeakControl* c) {
  c->refs.fetch_add(1, std::memory_order_relaxed);
}

void weakControlRelease(WeakControl* c) {
  if (c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete c;
}

// The lock spans both the test and the retain: disposeSideData needs it to clear the pointer
// before the memory is freed, so the object cannot vanish in between.
id weakControlLoad(WeakControl* c) {
  std::lock_guard g(c->lock);
  return c->object && objc_tryRetain(c->object) ? c->object : nullptr;
}

namespace {
bool retains(objc_AssociationPolicy p) {
  return p != OBJC_ASSOCIATION_ASSIGN;
}
bool copies(objc_AssociationPolicy p) {
  return p == OBJC_ASSOCIATION_COPY_NONATOMIC || p == OBJC_ASSOCIATION_COPY;
}
}  // namespace

void disposeSideData(id obj) {
  SideData* s;
  {
    std::lock_guard g(sideLock(obj));
    s = obj->side_.exchange(nullptr, std::memory_order_acq_rel);
  }
  if (!s) return;
  // Associated values are released outside the stripe lock: their own
  // deallocation may touch other objects' side data.
  for (AssociationEntry& e : s->associations) {
    if (retains(e.policy)) objc_release(e.value);
  }
  if (WeakControl* w = s->weak) {
    {
      std::lock_guard g(w->lock);
      w->object = nullptr;
    }
    // Drops the object's own share; the control outlives the object while weak references remain.
    weakControlRelease(w);
  }
  delete s;
}

}  // namespace objc

using objc::AssociationEntry;

void objc_setAssociatedObject(id obj, const void* key, id value, objc_AssociationPolicy policy) {
  if (!obj || !key) return;
  Ref<> stored;  // the value as it will be held
  if (value) {
    if (objc::copies(policy)) {
      // The copy runs before the lock is taken, since it sends a message.
      stored = msgSend<Ref<>>(value, "copy"_sel);
    } else {
      stored = value;
    }
  }
  AssociationEntry old{nullptr, nullptr, OBJC_ASSOCIATION_ASSIGN};
  {
    std::lock_guard g(objc::sideLock(obj));
    objc::SideData* s = objc::sideDataLocked(obj);
    auto& list = s->associations;
    auto it = list.begin();
    while (it != list.end() && it->key != key) ++it;
    if (it != list.end()) {
      old = *it;
      if (value) {
        *it = AssociationEntry{key, objc::retains(policy) ? stored.detach() : value, policy};
      } else {
        list.erase(it);
      }
    } else if (value) {
      list.push_back(
          AssociationEntry{key, objc::retains(policy) ? stored.detach() : value, policy});
    }
  }
  // Released only after unlocking, as this may run a dealloc that needs the same stripe.
  if (old.value && objc::retains(old.policy)) objc_release(old.value);
}

id objc_getAssociatedObject(id obj, const void* key) {
  if (!obj || !key) return nil;
  std::lock_guard g(objc::sideLock(obj));
  objc::SideData* s = obj->side_.load(std::memory_order_acquire);
  if (!s) return nil;
  for (const AssociationEntry& e : s->associations) {
    if (e.key == key) return e.value;
  }
  return nil;
}

Ref<> objc_copyAssociatedObject(id obj, const void* key) {
  if (!obj || !key) return nil;
  std::lock_guard g(objc::sideLock(obj));
  objc::SideData* s = obj->side_.load(std::memory_order_acquire);
  if (!s) return nil;
  for (const AssociationEntry& e : s->associations) {
    // The reference is taken before the guard unlocks, so a concurrent replacement cannot release
    // the value first.
    if (e.key == key) return Ref<>(e.value);
  }
  return nil;
}

void objc_removeAssociatedObjects(id obj) {
  if (!obj) return;
  std::vector<AssociationEntry> gone;
  {
    std::lock_guard g(objc::sideLock(obj));
    objc::SideData* s = obj->side_.load(std::memory_order_acquire);
    // Only the list is taken; the side data and its weak control stay, so weak references keep
    // working.
    if (s) gone.swap(s->associations);
  }
  for (AssociationEntry& e : gone) {
    if (objc::retains(e.policy)) objc_release(e.value);
  }
}
