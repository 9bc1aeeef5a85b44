// The class table, class pairs, and instance-variable layout.
#include <cstring>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include "objc/runtime_internal.h"

namespace {
// Each key is a view into the name held by the class it maps to, so a class's name must not change
// or be freed while it is in the table.
struct ClassTable {
  std::shared_mutex lock;
  std::unordered_map<std::string_view, Class> byName;  // registered classes only
};
ClassTable& table() {
  static ClassTable* t = new ClassTable;  // lives to the end of the process
  return *t;
}

// Call with runtimeLock held. The size and the C++ construct and destruct hooks start as the
// superclass's, so a subclass that declares no storage of its own still builds and destroys the
// inherited members.
Class newClassObject(const char* name, Class super, bool isMeta) {
  auto* c = new objc_class;
  c->isa = nullptr;
  c->refs_.store(1, std::memory_order_relaxed);
  c->flags_.store(objc::kImmortal, std::memory_order_relaxed);
  c->side_.store(nullptr, std::memory_order_relaxed);
  c->superclass = super;
  c->name = name;
  c->isMeta = isMeta;
  c->instanceSize = super ? super->instanceSize : sizeof(objc_object);
  c->methods.store(new objc::MethodList, std::memory_order_release);
  c->cache.store(objc::emptyCacheWord(), std::memory_order_release);
  c->ivars = new objc::IvarList;
  if (super) {
    c->cxxConstruct = super->cxxConstruct;
    c->cxxDestruct = super->cxxDestruct;
  }
  objc::addClassToCaches(c);
  return c;
}
}  // namespace

Class objc_getClass(const char* name) {
  if (!name) return nil;
  ClassTable& t = table();
  std::shared_lock read(t.lock);
  auto it = t.byName.find(name);
  return it == t.byName.end() ? nil : it->second;
}

// A class and its metaclass share a name but the table holds only the class, so the metaclass is
// reached through isa.
Class objc_getMetaClass(const char* name) {
  Class c = objc_getClass(name);
  return c ? c->isa : nil;
}

const char* class_getName(Class cls) {
  return cls ? cls->name.c_str() : "nil";
}
Class class_getSuperclass(Class cls) {
  return cls ? cls->superclass : nil;
}
BOOL class_isMetaClass(Class cls) {
  return cls && cls->isMeta;
}
size_t class_getInstanceSize(Class cls) {
  return cls ? cls->instanceSize : 0;
}

size_t objc_classCount() {
  ClassTable& t = table();
  std::shared_lock read(t.lock);
  return t.byName.size();
}

Class objc_allocateClassPair(Class superclass, const char* name, size_t /*extraBytes*/) {
  // This lookup releases the table lock before runtimeLock is taken, and objc_registerClassPair
  // also holds the two one after the other, never nested.
  if (!name || objc_getClass(name)) return nil;
  std::lock_guard guard(objc::runtimeLock());
  Class meta = newClassObject(name, superclass ? superclass->isa : nullptr, true);
  Class cls = newClassObject(name, superclass, false);
  cls->isa = meta;
  // Every metaclass is an instance of the root metaclass; the root metaclass
  // inherits from the root class, so root instance methods answer classes too.
  Class rootMeta = superclass ? superclass->isa->isa : meta;
  // The root metaclass is its own isa, so the two isa steps from a superclass at any depth end at
  // it.
  meta->isa = rootMeta;
  // The root metaclass was created before cls existed, so its superclass can only be linked now.
  if (!superclass) meta->superclass = cls;
  objc::refreshRootRespondsToSelector(meta);
  objc::refreshRootRespondsToSelector(cls);
  return cls;
}

void objc_registerClassPair(Class cls) {
  if (!cls || cls->registered) return;
  {
    // The flag is set before the table insert, so a thread that finds the class by name finds its
    // ivars and size already closed to change.
    std::lock_guard guard(objc::runtimeLock());
    cls->registered = true;
    cls->isa->registered = true;
  }
  ClassTable& t = table();
  std::unique_lock write(t.lock);
  t.byName.emplace(std::string_view(cls->name), cls);
}

BOOL class_addIvar(Class cls, const char* name, size_t size, uint8_t alignment, const char* types) {
  if (!cls || cls->registered || cls->isMeta || !name || !types) return NO;
  // The search includes superclasses, so a name that one of them uses is refused too.
  if (class_getInstanceVariable(cls, name)) return NO;
  std::lock_guard guard(objc::runtimeLock());
  size_t align = size_t{1} << alignment;
  // alignment is a power of two's exponent. With instanceSize 20, alignment 3 and size 8, align is
  // 8, the offset rounds up to 24 and instanceSize becomes 32.
  size_t offset = (cls->instanceSize + align - 1) & ~(align - 1);
  auto* list = const_cast<objc::IvarList*>(cls->ivars);
  list->ivars.push_back(new objc_ivar{name, types, static_cast<ptrdiff_t>(offset), false});
  cls->instanceSize = offset + size;
  return YES;
}

namespace objc {
// Records an ivar that is a C++ member at a known offset (see ClassBuilder).
BOOL class_addCxxIvar(Class cls, const char* name, ptrdiff_t offset, const char* types) {
  if (!cls || cls->registered || !name || !types) return NO;
  std::lock_guard guard(runtimeLock());
  auto* list = const_cast<IvarList*>(cls->ivars);
  // The size stays as it is, because the member lies inside the storage type. The true flag makes
  // releaseObjectIvars leave the slot to the C++ destructor.
  list->ivars.push_back(new objc_ivar{name, types, offset, true});
  return YES;
}
void class_setInstanceSize(Class cls, size_t size) {
  if (cls && !cls->registered && size > cls->instanceSize) cls->instanceSize = size;
}
}  // namespace objc

// Replaces the inherited hooks instead of chaining to them, so the new pair must also cover the
// superclass's members, as a storage type derived from the superclass's does.
void class_setCxxLifecycle(Class cls, void (*construct)(id), void (*destruct)(id)) {
  if (!cls || cls->registered) return;
  cls->cxxConstruct = construct;
  cls->cxxDestruct = destruct;
}

Ivar class_getInstanceVariable(Class cls, const char* name) {
  if (!name) return nullptr;
  for (Class c = cls; c; c = c->superclass) {
    for (Ivar iv : c->ivars->ivars) {
      if (iv->name == name) return iv;
    }
  }
  return nullptr;
}

ptrdiff_t ivar_getOffset(Ivar ivar) {
  return ivar ? ivar->offset : 0;
}
const char* ivar_getName(Ivar ivar) {
  return ivar ? ivar->name.c_str() : nullptr;
}
const char* ivar_getTypeEncoding(Ivar ivar) {
  return ivar ? ivar->types.c_str() : nullptr;
}

static id* objectSlot(id obj, Ivar ivar) {
  // Testing only the first character lets blocks ("@?") count as objects, while other types give
  // no slot.
  if (!obj || !ivar || ivar->types.empty() || ivar->types[0] != '@') return nullptr;
  return reinterpret_cast<id*>(reinterpret_cast<char*>(obj) + ivar->offset);
}

id object_getIvar(id obj, Ivar ivar) {
  id* slot = objectSlot(obj, ivar);
  return slot ? *slot : nil;
}

void object_setIvar(id obj, Ivar ivar, id value) {
  id* slot = objectSlot(obj, ivar);
  if (!slot) return;
  // Retaining first keeps the object alive when value is already in the slot and holds its last
  // reference there. The old object goes last, so code run by its dealloc sees the new value.
  objc_retain(value);
  id old = *slot;
  *slot = value;
  objc_release(old);
}

namespace objc {
void releaseObjectIvars(id obj) {
  for (Class c = obj->isa; c; c = c->superclass) {
    for (Ivar iv : c->ivars->ivars) {
      if (iv->cxxOwned) continue;
      // The slot is cleared before the release, so code that the release runs reads nil and not a
      // dying object.
      if (id* slot = objectSlot(obj, iv)) objc_release(std::exchange(*slot, nil));
    }
  }
}
}  // namespace objc
