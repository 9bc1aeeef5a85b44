// Method lookup: a cache per class of what each selector sent to it found,
// an implementation or none (misses are cached like hits). The hit path
// takes no lock and no atomic read-modify-write: one load of the class's
// cache word, a probe, and the implementation stored in the entry. The
// probe is inline here; filling, growing, updating and freeing caches is
// in method_cache.cpp.
//
// Entries are filled in place under a lock (the selector is written last),
// and a selector's entry is never reused for another. Adding a method, or
// changing an implementation, updates the entries of that selector in the
// caches of the class and its subclasses. A cache that fills up is replaced
// by one twice its size; the old one is freed once no thread can still be
// reading it: each thread marks its probe (CacheReader), and the replacing
// thread, after a process-wide memory barrier (membarrier), waits until
// each thread it sees inside a probe has left it; so the probe itself needs
// no fence.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "objc/objc.h"

namespace objc {

// One slot of a cache. A method's implementation is never null, so a null
// one is the cached answer "no method". The method found for each entry is
// kept apart, after the entries (see cacheMethods), so that a probe steps
// through 16-byte entries and reads it only where sends check their types.
struct CacheEntry {
  std::atomic<SEL> sel{nullptr};  // null marks an empty slot; written last, once
  std::atomic<IMP> imp{nullptr};  // the implementation found; null with no method
};

// A class's cache word: the address of its entries in the high bits (user
// space addresses fit in 47) and, in the low 17, the probe mask as a byte
// offset, (capacity - 1) * sizeof(CacheEntry). Each takes one operation to
// read.
inline constexpr int kCacheMaskBits = 17;
inline constexpr uintptr_t kCacheMask = (uintptr_t{1} << kCacheMaskBits) - 1;
inline constexpr uintptr_t kCacheAddressLimit = uintptr_t{1} << (64 - kCacheMaskBits);
// The largest capacity whose byte mask fits.
inline constexpr size_t kCacheMaxCapacity = (kCacheMask + 1) / sizeof(CacheEntry);
inline uintptr_t cacheWord(uintptr_t entries, uintptr_t byteMask) {
  return entries << kCacheMaskBits | byteMask;
}
inline uintptr_t cacheEntries(uintptr_t word) {
  return word >> kCacheMaskBits;
}
inline uintptr_t cacheByteMask(uintptr_t word) {
  return word & kCacheMask;
}

// Where a selector's probe starts, as a byte offset before the mask takes
// it: selectors sit at regular distances in memory, so their addresses are
// mixed (the high half of a product with the golden ratio), and the result
// is scaled to whole entries (the mask clears the bits below one entry).
inline uintptr_t cacheOffset(SEL sel) {
  return (reinterpret_cast<uintptr_t>(sel) * 0x9E3779B97F4A7C15ull) >> 28;
}
static_assert(sizeof(CacheEntry) == 16, "cacheOffset scales by 16 bytes");

// The methods of a cache's entries, in the same order, just after them.
inline const std::atomic<Method>* cacheMethods(uintptr_t entries, uintptr_t byteMask) {
  return reinterpret_cast<const std::atomic<Method>*>(entries + byteMask + sizeof(CacheEntry));
}

// Debug builds check the C++ types of every send against the method's.
#ifdef NDEBUG
inline constexpr bool kCheckSendTypes = false;
#else
inline constexpr bool kCheckSendTypes = true;
#endif

// A thread's mark of its probe: set while it probes a cache.
struct CacheReader {
  std::atomic<bool> inside{false};
  bool registered = false;  // known to the threads that free caches
  bool ended = false;       // the thread is ending: it probes under the fill lock
};
extern constinit thread_local CacheReader tCacheReader __attribute__((tls_model("initial-exec")));

struct Lookup {
  IMP imp = nullptr;        // null: the class has no method for the selector
  Method method = nullptr;  // the method; from a cache probe only where sends check types
};
Lookup lookupSlow(Class cls, SEL sel);
// The lookup of a thread that has not probed before (it registers) or is ending.
Lookup lookupUnregistered(Class cls, SEL sel);

inline const CacheEntry* cacheEntryAt(uintptr_t entries, uintptr_t at) {
  return reinterpret_cast<const CacheEntry*>(entries + at);
}

// Goes on from the slot at `at`, which holds another selector, to the
// one holding sel (true, `at` moved there) or to an empty one (false).
inline bool probeOn(uintptr_t entries, uintptr_t mask, uintptr_t& at, SEL sel) {
  for (;;) {
    at = (at + sizeof(CacheEntry)) & mask;
    SEL s = cacheEntryAt(entries, at)->sel.load(std::memory_order_acquire);
    if (s == sel) return true;
    if (s == nullptr) return false;
  }
}

// A null selector meets an empty slot first (an empty slot holds null), which
// reads as "no method": a cache is at most half full, so there always is one.
inline Lookup lookup(Class cls, SEL sel) {
  CacheReader& reader = tCacheReader;
  if (!reader.registered) [[unlikely]]
    return lookupUnregistered(cls, sel);
  // Two plain stores mark the probe; the thread that frees a cache orders
  // them with its process-wide memory barrier.
  reader.inside.store(true, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  uintptr_t word = cls->cache.load(std::memory_order_acquire);
  uintptr_t entries = cacheEntries(word);
  uintptr_t mask = cacheByteMask(word);
  uintptr_t at = cacheOffset(sel) & mask;
  // Most selectors sit in their first slot; the rest follow in the next ones.
  SEL first = cacheEntryAt(entries, at)->sel.load(std::memory_order_acquire);
  bool hit = true;
  if (first != sel) [[unlikely]]
    hit = first != nullptr && probeOn(entries, mask, at, sel);
  Lookup found;
  if (hit) [[likely]] {
    // The method is stored before the implementation it goes with.
    found.imp = cacheEntryAt(entries, at)->imp.load(std::memory_order_acquire);
    if constexpr (kCheckSendTypes) {
      found.method =
          cacheMethods(entries, mask)[at / sizeof(CacheEntry)].load(std::memory_order_relaxed);
    }
  }
  reader.inside.store(false, std::memory_order_release);
  if (hit) [[likely]]
    return found;
  return lookupSlow(cls, sel);
}

}  // namespace objc

// Whether instances of cls answer sel: one cache probe, hit or miss alike.
inline BOOL class_respondsToSelector(Class cls, SEL sel) {
  return cls && objc::lookup(cls, sel).imp != nullptr;
}
