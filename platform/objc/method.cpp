// Method tables, the lookup cache, and the checks made on every send.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "objc/exception.h"
#include "objc/runtime_internal.h"

namespace objc {

std::atomic<uint64_t> gMethodVersion{1};

std::recursive_mutex& runtimeLock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

namespace {
struct Graveyard {
  std::mutex lock;
  std::vector<const MethodList*> lists;
  std::vector<const MethodCache*> caches;
};
Graveyard& graveyard() {
  static auto* g = new Graveyard;  // keeps retired tables reachable to the end
  return *g;
}
std::mutex& cacheFillLock() {
  static auto* m = new std::mutex;
  return *m;
}

MethodCache* newCache(uint64_t version, size_t capacity) {
  // One allocation: the header, then the entries.
  void* raw = ::operator new(sizeof(MethodCache) + capacity * sizeof(CacheEntry));
  auto* c = static_cast<MethodCache*>(raw);
  c->version = version;
  c->mask = capacity - 1;
  c->entries = reinterpret_cast<CacheEntry*>(static_cast<char*>(raw) + sizeof(MethodCache));
  for (size_t i = 0; i < capacity; ++i) c->entries[i] = CacheEntry{nullptr, nullptr};
  return c;
}

void insert(MethodCache* c, SEL sel, Method m) {
  uintptr_t i = (reinterpret_cast<uintptr_t>(sel) >> 3) & c->mask;
  while (c->entries[i].sel && c->entries[i].sel != sel) i = (i + 1) & c->mask;
  c->entries[i] = CacheEntry{sel, m};
}

Method findOwn(Class cls, SEL sel) {
  const MethodList* list = cls->methods.load(std::memory_order_acquire);
  for (Method m : list->methods) {
    if (m->name == sel) return m;
  }
  return nullptr;
}

Method findInChain(Class cls, SEL sel) {
  for (Class c = cls; c; c = c->superclass) {
    if (Method m = findOwn(c, sel)) return m;
  }
  return nullptr;
}

// Publishes cls's method list with m appended. Call with the runtime lock held.
void appendMethod(Class cls, Method m) {
  const MethodList* old = cls->methods.load(std::memory_order_acquire);
  auto* next = new MethodList(*old);
  next->methods.push_back(m);
  cls->methods.store(next, std::memory_order_release);
  retire(old);
  bumpMethodVersion();
}
}  // namespace

void retire(const MethodList* list) {
  std::lock_guard g(graveyard().lock);
  graveyard().lists.push_back(list);
}
void retire(const MethodCache* cache) {
  if (cache == emptyCache()) return;
  std::lock_guard g(graveyard().lock);
  graveyard().caches.push_back(cache);
}
void bumpMethodVersion() { gMethodVersion.fetch_add(1, std::memory_order_acq_rel); }

const MethodCache* emptyCache() {
  static MethodCache* c = newCache(0, 1);  // version 0 never matches: always a miss
  return c;
}

Method lookupSlow(Class cls, SEL sel) {
  if (!cls || !sel) return nullptr;
  // Read the version first: a change made during the search makes the cache stale.
  uint64_t version = gMethodVersion.load(std::memory_order_acquire);
  Method m = findInChain(cls, sel);
  if (!m) return nullptr;
  std::lock_guard fill(cacheFillLock());
  const MethodCache* old = cls->cache.load(std::memory_order_acquire);
  size_t used = 0;
  bool keep = old->version == version;
  if (keep) {
    for (uintptr_t i = 0; i <= old->mask; ++i) used += old->entries[i].sel != nullptr;
  }
  size_t capacity = 8;
  while (capacity < (used + 1) * 2) capacity *= 2;
  MethodCache* next = newCache(version, capacity);
  if (keep) {
    for (uintptr_t i = 0; i <= old->mask; ++i) {
      if (old->entries[i].sel) insert(next, old->entries[i].sel, old->entries[i].method);
    }
  }
  insert(next, sel, m);
  cls->cache.store(next, std::memory_order_release);
  retire(old);
  return m;
}


namespace {
// The encoding without offsets and qualifiers, with "l"/"L" read as "q"/"Q".
std::string plain(const char* s) {
  std::string out;
  for (; *s; ++s) {
    char c = *s;
    if ((c >= '0' && c <= '9') || std::strchr("rnNoORV", c)) continue;
    if (c == 'l') c = 'q';
    if (c == 'L') c = 'Q';
    out += c;
  }
  return out;
}
}  // namespace

Method newMethod(SEL name, IMP imp, const char* types) {
  return new objc_method{name, imp, types ? types : "", plain(types ? types : "")};
}

std::string plainEncoding(const char* types) { return plain(types); }

bool encodingsMatch(const char* declared, const std::string& called) {
  std::string d = plain(declared);
  std::string c = plain(called.c_str());
  if (d == c) return true;
  // An object may be passed where a block is declared ("@?"); nil often is.
  size_t i = 0, j = 0;
  while (i < d.size() && j < c.size()) {
    if (d[i] == c[j]) {
      if (d[i] == '@' && i + 1 < d.size() && d[i + 1] == '?' && !(j + 1 < c.size() && c[j + 1] == '?'))
        ++i;
      ++i;
      ++j;
      continue;
    }
    return false;
  }
  return i == d.size() && j == c.size();
}

std::string describeReceiver(id self, SEL sel) {
  Class cls = object_getClass(self);
  bool isClass = cls && cls->isMeta;
  return std::string(isClass ? "+[" : "-[") + class_getName(cls) + " " + sel_getName(sel) + "]";
}

void unrecognizedSelector(id self, SEL sel) {
  Class cls = object_getClass(self);
  bool isClass = cls && cls->isMeta;
  objc_raise("NSInvalidArgumentException",
             describeReceiver(self, sel) + ": unrecognized selector sent to " +
                 (isClass ? "class" : "instance"));
}

void typeMismatch(id self, SEL sel, const char* declared, const std::string& called) {
  std::fprintf(stderr,
               "objc: type mismatch: %s is declared \"%s\" but was sent as \"%s\"\n",
               describeReceiver(self, sel).c_str(), declared, called.c_str());
  std::abort();
}

}  // namespace objc

using objc::runtimeLock;

BOOL class_addMethod(Class cls, SEL name, IMP imp, const char* types) {
  if (!cls || !name || !imp) return NO;
  std::lock_guard guard(runtimeLock());
  if (objc::findOwn(cls, name)) return NO;
  objc::appendMethod(cls, objc::newMethod(name, imp, types));
  return YES;
}

IMP class_replaceMethod(Class cls, SEL name, IMP imp, const char* types) {
  if (!cls || !name || !imp) return nullptr;
  std::lock_guard guard(runtimeLock());
  if (Method m = objc::findOwn(cls, name)) return m->imp.exchange(imp, std::memory_order_acq_rel);
  objc::appendMethod(cls, objc::newMethod(name, imp, types));
  return nullptr;
}

Method class_getInstanceMethod(Class cls, SEL name) {
  return cls && name ? objc::findInChain(cls, name) : nullptr;
}
Method class_getClassMethod(Class cls, SEL name) {
  return cls ? class_getInstanceMethod(cls->isa, name) : nullptr;
}
Method class_getOwnMethod(Class cls, SEL name) {
  return cls && name ? objc::findOwn(cls, name) : nullptr;
}
IMP class_getMethodImplementation(Class cls, SEL name) {
  Method m = class_getInstanceMethod(cls, name);
  return m ? objc::methodImp(m) : nullptr;
}
BOOL class_respondsToSelector(Class cls, SEL sel) {
  return cls && sel && objc::lookupMethod(cls, sel) != nullptr;
}
SEL method_getName(Method m) { return m ? m->name : nullptr; }
IMP method_getImplementation(Method m) { return m ? objc::methodImp(m) : nullptr; }
const char* method_getTypeEncoding(Method m) { return m ? m->types.c_str() : nullptr; }
IMP method_setImplementation(Method m, IMP imp) {
  if (!m || !imp) return nullptr;
  return m->imp.exchange(imp, std::memory_order_acq_rel);
}
