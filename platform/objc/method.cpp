// Method tables, changing implementations, and the checks made on every send.
// The lookup cache is in method_cache.cpp.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "objc/exception.h"
#include "objc/runtime_internal.h"

namespace objc {

// Holds each class's method table and the operations that search it, add to it or swap an
// implementation in it, plus the type check and failure reports used by sends. Searches walk
// published, immutable lists without a lock, going from a class up its superclasses. Changes take
// the runtime lock first and the fill lock second, publish the change, then correct the cached
// entries and the respondsToSelector: shortcut flags before letting go. The public functions at
// the end check for null and lead into these helpers.
RuntimeLock& runtimeLock() {
  static auto* m = new RuntimeLock;
  return *m;
}

namespace {
// Keeps retired method lists reachable to the end.
struct Graveyard {
  std::mutex lock;
  std::vector<const MethodList*> lists;
};
Graveyard& graveyard() {
  static auto* g = new Graveyard;
  return *g;
}
}  // namespace

// Looks in cls alone. It takes no lock, because a published list is never altered, only replaced
// and kept.
Method findOwn(Class cls, SEL sel) {
  const MethodList* list = cls->methods.load(std::memory_order_acquire);
  for (Method m : list->methods) {
    if (m->name == sel) return m;
  }
  return nullptr;
}

// The nearest class wins, so an override hides the superclass's method.
Method findInChain(Class cls, SEL sel) {
  for (Class c = cls; c; c = c->superclass) {
    if (Method m = findOwn(c, sel)) return m;
  }
  return nullptr;
}

// A class counts as inheriting from itself, so refreshes for a class include that class.
bool inheritsFrom(Class cls, Class ancestor) {
  for (Class c = cls; c; c = c->superclass) {
    if (c == ancestor) return true;
  }
  return false;
}

namespace {
// Publishes cls's method list with m appended and brings the caches of cls
// and its subclasses up to date. Call with the runtime lock held.
void appendMethod(Class cls, Method m) {
  assert(runtimeLock().heldHere());
  // Held from publishing to refreshing: lookupSlow searches and fills under this lock, so it
  // cannot cache the old answer after the refresh has gone by.
  std::lock_guard fill(cacheFillLock());
  const MethodList* old = cls->methods.load(std::memory_order_acquire);
  auto* next = new MethodList(*old);
  next->methods.push_back(m);
  cls->methods.store(next, std::memory_order_release);
  retire(old);
  // Must follow the store, since it searches the lists again. It also corrects entries that had
  // cached "not found".
  refreshCaches(cls, m->name);
  if (m->name == "respondsToSelector:"_sel) {
    for (Class c : allClasses()) {
      if (inheritsFrom(c, cls)) refreshRootRespondsToSelector(c);
    }
  }
}
}  // namespace

// A thread in findOwn may still be walking the old list, so it is kept rather than freed.
void retire(const MethodList* list) {
  std::lock_guard g(graveyard().lock);
  graveyard().lists.push_back(list);
}

IMP exchangeImplementation(Method m, IMP imp) {
  // class_replaceMethod already holds this lock when it calls here, so the lock has to be
  // recursive.
  std::lock_guard guard(runtimeLock());
  std::lock_guard fill(cacheFillLock());
  IMP old = m->imp.exchange(imp, std::memory_order_acq_rel);
  // Cache entries hold their own copy of the implementation, so sends would go on calling the old
  // one without this.
  refreshImplementation(m);
  if (m->name == "respondsToSelector:"_sel) {
    for (Class c : allClasses()) refreshRootRespondsToSelector(c);
  }
  return old;
}

// The flag lets msgSend answer respondsToSelector: without a send. An override or a swapped
// implementation makes it false, as does finding no method.
void refreshRootRespondsToSelector(Class cls) {
  assert(runtimeLock().heldHere());
  Method m = findInChain(cls, "respondsToSelector:"_sel);
  bool root = m && methodImp(m) == rootRespondsToSelectorImp();
  cls->rootRespondsToSelector.store(root, std::memory_order_relaxed);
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

// The plain form is stored once so that a checked send usually needs just one string comparison.
Method newMethod(SEL name, IMP imp, const char* types) {
  return new objc_method{name, imp, types ? types : "", plain(types ? types : "")};
}

std::string plainEncoding(const char* types) {
  return plain(types);
}

bool encodingsMatch(const char* declared, const std::string& called) {
  std::string d = plain(declared);
  std::string c = plain(called.c_str());
  if (d == c) return true;
  // An object may be passed where a block is declared ("@?"); nil often is.
  size_t i = 0, j = 0;
  while (i < d.size() && j < c.size()) {
    if (d[i] == c[j]) {
      // Declared "v@:@?" matches called "v@:@": at the last "@" the "?" is skipped and both
      // strings end together. The reverse does not match, as the called "?" is left over.
      if (d[i] == '@' && i + 1 < d.size() && d[i + 1] == '?' &&
          !(j + 1 < c.size() && c[j + 1] == '?'))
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
  objc_raise("NSInvalidArgumentException", describeReceiver(self, sel) +
                                               ": unrecognized selector sent to " +
                                               (isClass ? "class" : "instance"));
}

void typeMismatch(id self, SEL sel, const char* declared, const std::string& called) {
  std::fprintf(stderr, "objc: type mismatch: %s is declared \"%s\" but was sent as \"%s\"\n",
               describeReceiver(self, sel).c_str(), declared, called.c_str());
  std::abort();
}

}  // namespace objc

using objc::runtimeLock;

// Only cls's own methods block the addition; an inherited one is overridden. The lock spans check
// and append, so two threads cannot both add the name.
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
  // An existing method keeps its Method and type encoding; the types passed in are used only when
  // a new one is added.
  if (Method m = objc::findOwn(cls, name)) return objc::exchangeImplementation(m, imp);
  objc::appendMethod(cls, objc::newMethod(name, imp, types));
  return nullptr;
}

Method class_getInstanceMethod(Class cls, SEL name) {
  return cls && name ? objc::findInChain(cls, name) : nullptr;
}
Method class_getClassMethod(Class cls, SEL name) {
  // Class methods are the instance methods of the metaclass, which is the class's isa.
  return cls ? class_getInstanceMethod(cls->isa, name) : nullptr;
}
Method class_getOwnMethod(Class cls, SEL name) {
  return cls && name ? objc::findOwn(cls, name) : nullptr;
}
IMP class_getMethodImplementation(Class cls, SEL name) {
  Method m = class_getInstanceMethod(cls, name);
  return m ? objc::methodImp(m) : nullptr;
}
SEL method_getName(Method m) {
  return m ? m->name : nullptr;
}
IMP method_getImplementation(Method m) {
  return m ? objc::methodImp(m) : nullptr;
}
const char* method_getTypeEncoding(Method m) {
  return m ? m->types.c_str() : nullptr;
}
IMP method_setImplementation(Method m, IMP imp) {
  if (!m || !imp) return nullptr;
  return objc::exchangeImplementation(m, imp);
}
