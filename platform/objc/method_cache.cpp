// The method caches, one unit: each class's cache of what its selectors
// found, how caches fill, grow and are brought up to date when methods
// change, and when a replaced cache may be freed. The probe a send makes is
// inline in method_cache.h.
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "objc/runtime_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#define ONDECK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define ONDECK_LEAK_CHECKED 1
#endif
#endif
#ifdef ONDECK_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace objc {

constinit thread_local CacheReader tCacheReader __attribute__((tls_model("initial-exec")));

namespace {

// Replaced caches that cannot be freed safely here, kept reachable to the end.
struct KeptCaches {
  std::mutex lock;
  std::vector<const void*> blocks;
};
KeptCaches& keptCaches() {
  static auto* k = new KeptCaches;
  return *k;
}

// A memory barrier on every thread of the process (membarrier): after it, a
// probe that began before it shows in its thread's counts, and one that
// begins after it reads the caches as they are now.
bool processBarrierAvailable() {
  long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
  if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
  return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}
bool processBarrier() {
  return syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

// Every live thread that probes caches without the fill lock, for the wait
// before a cache is freed.
struct ReaderRegistry {
  std::mutex lock;
  std::vector<CacheReader*> all;
  bool barrierReady = false;  // membarrier is available: replaced caches can be freed
};
ReaderRegistry& readers() {
  static ReaderRegistry* r = [] {
    auto* made = new ReaderRegistry;
    made->barrierReady = processBarrierAvailable();
    return made;
  }();
  return *r;
}

// Takes the thread's mark out of the registry when the thread ends; any
// probe after that takes the fill lock.
struct ReaderRelease {
  bool armed = false;
  ~ReaderRelease() {
    CacheReader& mine = tCacheReader;
    mine.ended = true;
    if (!mine.registered) return;
    ReaderRegistry& r = readers();
    std::lock_guard lock(r.lock);
    std::erase(r.all, &mine);
    mine.registered = false;
  }
};
thread_local ReaderRelease tReaderRelease;

// One allocation: a header, the entries (what a cache word points at),
// then the method of each entry.
struct CacheBlock {
  size_t used = 0;      // entries holding a selector
  size_t capacity = 0;  // a power of two, at most kCacheMaxCapacity
  CacheEntry* entries() { return reinterpret_cast<CacheEntry*>(this + 1); }
  std::atomic<Method>* methods() {
    return reinterpret_cast<std::atomic<Method>*>(entries() + capacity);
  }
  uintptr_t byteMask() const { return (capacity - 1) * sizeof(CacheEntry); }
};
static_assert(sizeof(CacheBlock) % alignof(CacheEntry) == 0);
static_assert(sizeof(CacheEntry) % alignof(std::atomic<Method>) == 0);

CacheBlock* blockOf(uintptr_t word) {
  return reinterpret_cast<CacheBlock*>(cacheEntries(word)) - 1;
}
uintptr_t wordOf(CacheBlock* block) {
  return cacheWord(reinterpret_cast<uintptr_t>(block->entries()), block->byteMask());
}

CacheBlock* newBlock(size_t capacity) {
  size_t bytes = sizeof(CacheBlock) + capacity * (sizeof(CacheEntry) + sizeof(std::atomic<Method>));
  void* raw = ::operator new(bytes);
  if (reinterpret_cast<uintptr_t>(raw) + bytes > kCacheAddressLimit) {
    // The cache word has no room for such an address.
    std::fprintf(stderr, "objc: a method cache was allocated above the address range\n");
    std::abort();
  }
#ifdef ONDECK_LEAK_CHECKED
  // A class reaches its cache only through the cache word (the address
  // shifted, the mask below it), which the leak checker does not take for a
  // pointer; a
  // block is freed when it is replaced, or lives as long as its class.
  __lsan_ignore_object(raw);
#endif
  auto* block = new (raw) CacheBlock;
  block->capacity = capacity;
  for (size_t i = 0; i < capacity; ++i) {
    new (block->entries() + i) CacheEntry;
    new (block->methods() + i) std::atomic<Method>(nullptr);
  }
  return block;
}

// The cache of a class that has looked nothing up: one empty slot, shared.
CacheBlock* emptyBlock() {
  static CacheBlock* b = newBlock(1);
  return b;
}

// The index of sel's entry in block, or -1.
ptrdiff_t findEntry(CacheBlock* block, SEL sel) {
  uintptr_t mask = block->capacity - 1;
  uintptr_t i = cacheOffset(sel) / sizeof(CacheEntry) & mask;
  for (;;) {
    SEL s = block->entries()[i].sel.load(std::memory_order_relaxed);
    if (s == sel) return static_cast<ptrdiff_t>(i);
    if (!s) return -1;
    i = (i + 1) & mask;
  }
}

// Fills a free slot: the method and implementation first, the selector last.
void place(CacheBlock* block, SEL sel, Method m, IMP imp) {
  uintptr_t mask = block->capacity - 1;
  uintptr_t i = cacheOffset(sel) / sizeof(CacheEntry) & mask;
  while (block->entries()[i].sel.load(std::memory_order_relaxed)) i = (i + 1) & mask;
  CacheEntry& e = block->entries()[i];
  block->methods()[i].store(m, std::memory_order_relaxed);
  e.imp.store(imp, std::memory_order_relaxed);
  e.sel.store(sel, std::memory_order_release);
  ++block->used;
}

// Points an entry at what sel now finds: the method before the
// implementation, which readers take as the sign of the method.
void setEntry(CacheBlock* block, ptrdiff_t i, Method m) {
  block->methods()[i].store(m, std::memory_order_relaxed);
  block->entries()[i].imp.store(m ? methodImp(m) : nullptr, std::memory_order_release);
}

std::atomic<size_t> gCachesFreed{0};

// Frees a cache no thread can be reading any more: every probe that could
// have read its word (before it was replaced) has ended.
void reclaim(CacheBlock* block) {
  if (block == emptyBlock()) return;
  ReaderRegistry& r = readers();
  if (!r.barrierReady || !processBarrier()) {
    // No way to know when it is unread: it is kept, and stays reachable.
    std::lock_guard g(keptCaches().lock);
    keptCaches().blocks.push_back(block);
    return;
  }
  // After the barrier, a thread seen outside a probe can read only the new
  // word; one seen inside has left the probe that may have read the old
  // one once it is seen outside. The registry stays locked meanwhile: a mark
  // lives in its thread's storage, which goes when the thread ends, and an
  // ending thread leaves the registry first. No probe takes the lock, so
  // every thread waited for can leave its probe.
  std::lock_guard lock(r.lock);
  for (CacheReader* reader : r.all) {
    while (reader->inside.load(std::memory_order_acquire)) std::this_thread::yield();
  }
  for (size_t i = 0; i < block->capacity; ++i) {
    block->entries()[i].~CacheEntry();
    block->methods()[i].~atomic();
  }
  block->~CacheBlock();
  ::operator delete(block);
  gCachesFreed.fetch_add(1, std::memory_order_relaxed);
}

// Adds an entry to cls's cache, replacing the cache by a larger one when it
// is half full, which keeps probes short. A cache at the largest capacity
// that is half full takes no more: what it does not hold is looked up each
// time. Call with the fill lock held.
void addEntry(Class cls, SEL sel, Method m) {
  assert(cacheFillLock().heldHere());
  IMP imp = m ? methodImp(m) : nullptr;
  CacheBlock* block = blockOf(cls->cache.load(std::memory_order_relaxed));
  if ((block->used + 1) * 2 <= block->capacity) {
    place(block, sel, m, imp);
    return;
  }
  if (block->capacity >= kCacheMaxCapacity) return;
  size_t capacity = block->capacity < 8 ? 8 : block->capacity * 2;
  CacheBlock* next = newBlock(capacity);
  for (size_t i = 0; i < block->capacity; ++i) {
    CacheEntry& e = block->entries()[i];
    if (SEL s = e.sel.load(std::memory_order_relaxed)) {
      place(next, s, block->methods()[i].load(std::memory_order_relaxed),
            e.imp.load(std::memory_order_relaxed));
    }
  }
  place(next, sel, m, imp);
  cls->cache.store(wordOf(next), std::memory_order_release);
  // The word packs the address with the mask; this plain pointer is what
  // shows the allocation in use (to leak checkers, too).
  cls->cacheMemory = next;
  reclaim(block);
}

}  // namespace

std::vector<Class>& allClasses() {
  static auto* v = new std::vector<Class>;
  return *v;
}

HeldMutex<std::mutex>& cacheFillLock() {
  static auto* m = new HeldMutex<std::mutex>;
  return *m;
}

Lookup lookupUnregistered(Class cls, SEL sel) {
  CacheReader& mine = tCacheReader;
  if (!mine.ended) {
    tReaderRelease.armed = true;  // its first use arranges the thread's end
    ReaderRegistry& r = readers();
    std::lock_guard lock(r.lock);
    r.all.push_back(&mine);
    mine.registered = true;
  }
  // This first probe (and every probe of an ending thread) reads under the
  // fill lock, which no cache is freed without.
  return lookupSlow(cls, sel);
}

uintptr_t emptyCacheWord() {
  return wordOf(emptyBlock());
}

void addClassToCaches(Class cls) {
  std::lock_guard guard(runtimeLock());
  cls->cacheMemory = emptyBlock();
  allClasses().push_back(cls);
}

// Brings the entries for sel of cls and its subclasses up to date. Call
// with the runtime lock and the fill lock held.
void refreshCaches(Class cls, SEL sel) {
  assert(runtimeLock().heldHere() && cacheFillLock().heldHere());
  for (Class c : allClasses()) {
    if (!inheritsFrom(c, cls)) continue;
    CacheBlock* block = blockOf(c->cache.load(std::memory_order_relaxed));
    ptrdiff_t i = findEntry(block, sel);
    if (i >= 0) setEntry(block, i, findInChain(c, sel));
  }
}

// Points every cache entry of m at its new implementation. Call with the
// runtime lock and the fill lock held.
void refreshImplementation(Method m) {
  assert(runtimeLock().heldHere() && cacheFillLock().heldHere());
  for (Class c : allClasses()) {
    CacheBlock* block = blockOf(c->cache.load(std::memory_order_relaxed));
    ptrdiff_t i = findEntry(block, m->name);
    if (i >= 0 && block->methods()[i].load(std::memory_order_relaxed) == m) setEntry(block, i, m);
  }
}

size_t cachesFreed() {
  return gCachesFreed.load(std::memory_order_relaxed);
}

size_t cacheCapacity(Class cls) {
  std::lock_guard fill(cacheFillLock());
  return blockOf(cls->cache.load(std::memory_order_relaxed))->capacity;
}

Lookup lookupSlow(Class cls, SEL sel) {
  if (!cls || !sel) return {};
  std::lock_guard fill(cacheFillLock());
  // Another thread may have filled it meanwhile.
  CacheBlock* block = blockOf(cls->cache.load(std::memory_order_relaxed));
  if (ptrdiff_t i = findEntry(block, sel); i >= 0) {
    return {block->entries()[i].imp.load(std::memory_order_relaxed),
            block->methods()[i].load(std::memory_order_relaxed)};
  }
  Method m = findInChain(cls, sel);
  addEntry(cls, sel, m);
  return {m ? methodImp(m) : nullptr, m};
}

}  // namespace objc
