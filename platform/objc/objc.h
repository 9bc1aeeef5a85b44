// The object runtime's core types: objects, classes, selectors, methods, ivars,
// and the owning (Ref) and zeroing weak (Weak) references to objects.
//
//   Ref<NSString> s = ...;        // owns one reference; released when s goes
//   id borrowed = s;              // a borrowed pointer, valid while s lives
//   Weak<objc_object> w(s);       // does not keep the object alive
//   if (Ref<> o = w.lock()) ...   // nil once the object began deallocating
//
// Threading: every function here may be called from any thread. Reference
// counts are atomic; classes and methods may be read while others are added.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

struct objc_class;
struct objc_object;
struct objc_selector;
struct objc_method;
struct objc_ivar;

using Class = objc_class*;
using id = objc_object*;
using SEL = const objc_selector*;
using Method = objc_method*;
using Ivar = objc_ivar*;
// The generic implementation pointer; cast to the method's own type to call it.
using IMP = void (*)();
// BOOL is a C++ bool, as on 64-bit devices (type encoding "B").
using BOOL = bool;
constexpr BOOL YES = true;
constexpr BOOL NO = false;
#ifndef nil
#define nil nullptr
#endif

// A selector: an interned name, compared by address.
struct objc_selector {
  std::string name;
};

// A method: its selector, its implementation (swapped atomically by hooks)
// and its type encoding.
struct objc_method {
  SEL name;                // the selector this method answers
  std::atomic<IMP> imp;    // the implementation
  std::string types;       // the type encoding as given
  std::string plainTypes;  // the same without frame offsets and qualifiers
};

namespace objc {
struct SideData;
struct MethodCache;
struct MethodList;
struct IvarList;
}  // namespace objc

// Every runtime object starts with this header.
struct objc_object {
  Class isa;                           // the object's class; set at allocation
  std::atomic<uint32_t> refs_;         // strong references; 0 means deallocating
  std::atomic<uint32_t> flags_;        // objc::ObjectFlags bits
  std::atomic<objc::SideData*> side_;  // weak control and associations, made on demand
};

namespace objc {
enum ObjectFlags : uint32_t {
  kImmortal = 1u << 0,      // never counted or freed (classes, literal strings)
  kDeallocating = 1u << 1,  // dealloc has been sent
};
}  // namespace objc

// A class object. Classes are objects (isa is the metaclass), so class
// methods are messages to the class object. Classes live for the process.
struct objc_class : objc_object {
  Class superclass;                                // nil for a root class
  std::string name;                                // owned copy of the name
  bool isMeta = false;                             // a metaclass holds class methods
  bool registered = false;                         // set by objc_registerClassPair
  std::atomic<bool> rootRespondsToSelector{};      // NSObject's respondsToSelector: answers
  size_t instanceSize = sizeof(objc_object);       // bytes of an instance, ivars included
  std::atomic<const objc::MethodList*> methods{};  // own methods; replaced on change
  std::atomic<uintptr_t> cache{};                  // lookup cache (objc::CacheWord); never 0
  const void* cacheMemory = nullptr;               // the allocation the cache word points into
  const objc::IvarList* ivars = nullptr;           // own ivars; fixed at registration
  void (*cxxConstruct)(id) = nullptr;              // builds the C++ members, or null
  void (*cxxDestruct)(id) = nullptr;               // destroys them, or null
};

// ---------------------------------------------------------------------------
// Reference counting

// Inline, as every owned reference and every object result counts; only
// the release of the last reference goes out of line, to send dealloc.
namespace objc {
void lastReferenceReleased(id obj);
}  // namespace objc
inline void objc_retain(id obj) {
  if (!obj || (obj->flags_.load(std::memory_order_relaxed) & objc::kImmortal)) return;
  obj->refs_.fetch_add(1, std::memory_order_relaxed);
}
inline void objc_release(id obj) {
  if (!obj || (obj->flags_.load(std::memory_order_relaxed) & objc::kImmortal)) return;
  if (obj->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) objc::lastReferenceReleased(obj);
}
// Takes a strong reference unless the object has begun deallocating.
bool objc_tryRetain(id obj);

// An owning reference. One machine word, so it can live in an ivar slot.
template <class T = objc_object>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Retains: a borrowed pointer becomes an owned one.
  Ref(T* p) : p_(p) { objc_retain(asId()); }
  Ref(const Ref& o) : p_(o.p_) { objc_retain(asId()); }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o) : p_(o.get()) { objc_retain(asId()); }
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(Ref<U>&& o)
  noexcept : p_(o.detach()) {}
  ~Ref() { objc_release(asId()); }

  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  // Takes over a reference that the caller already owns.
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Gives up ownership without releasing.
  [[nodiscard]] T* detach() { return std::exchange(p_, nullptr); }

  T* get() const { return p_; }
  operator T*() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  id asId() const { return reinterpret_cast<id>(p_); }
  T* p_ = nullptr;
};

// An unchecked downcast of an owning reference.
template <class T, class U>
Ref<T> ref_cast(Ref<U> r) {
  return Ref<T>::adopt(reinterpret_cast<T*>(r.detach()));
}

namespace objc {
struct WeakControl;
WeakControl* weakControlFor(id obj);  // +1 on the control, or null when deallocating
void weakControlRelease(WeakControl* c);
id weakControlLoad(WeakControl* c);  // +1 on the object, or null
}  // namespace objc

// A zeroing weak reference: lock() gives nil once the object began deallocating.
template <class T = objc_object>
class Weak {
 public:
  Weak() = default;
  Weak(T* p) : c_(p ? objc::weakControlFor(reinterpret_cast<id>(p)) : nullptr) {}
  Weak(const Ref<T>& r) : Weak(r.get()) {}
  Weak(const Weak& o) : c_(o.c_) { retainControl(); }
  Weak(Weak&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}
  Weak& operator=(Weak o) noexcept {
    std::swap(c_, o.c_);
    return *this;
  }
  ~Weak() {
    if (c_) objc::weakControlRelease(c_);
  }
  Ref<T> lock() const {
    return Ref<T>::adopt(c_ ? reinterpret_cast<T*>(objc::weakControlLoad(c_)) : nullptr);
  }

 private:
  void retainControl();
  objc::WeakControl* c_ = nullptr;
};

namespace objc {
void weakControlRetain(WeakControl* c);
}
template <class T>
void Weak<T>::retainControl() {
  if (c_) objc::weakControlRetain(c_);
}

// ---------------------------------------------------------------------------
// Classes

Class objc_getClass(const char* name);
Class objc_getMetaClass(const char* name);
inline Class object_getClass(id obj) {
  return obj ? obj->isa : nullptr;
}
const char* class_getName(Class cls);
Class class_getSuperclass(Class cls);
BOOL class_isMetaClass(Class cls);
size_t class_getInstanceSize(Class cls);
Class objc_allocateClassPair(Class superclass, const char* name, size_t extraBytes);
void objc_registerClassPair(Class cls);
// `alignment` is log2 of the alignment, as in the real runtime.
BOOL class_addIvar(Class cls, const char* name, size_t size, uint8_t alignment, const char* types);
// C++ members: built when an instance is allocated, destroyed at the end of dealloc.
void class_setCxxLifecycle(Class cls, void (*construct)(id), void (*destruct)(id));

// ---------------------------------------------------------------------------
// Selectors

SEL sel_registerName(const char* name);
SEL sel_getUid(const char* name);
const char* sel_getName(SEL sel);

// ---------------------------------------------------------------------------
// Methods

BOOL class_addMethod(Class cls, SEL name, IMP imp, const char* types);
IMP class_replaceMethod(Class cls, SEL name, IMP imp, const char* types);
Method class_getInstanceMethod(Class cls, SEL name);
Method class_getClassMethod(Class cls, SEL name);
IMP class_getMethodImplementation(Class cls, SEL name);
// class_respondsToSelector is inline, in objc/message.h.
SEL method_getName(Method m);
IMP method_getImplementation(Method m);
const char* method_getTypeEncoding(Method m);
IMP method_setImplementation(Method m, IMP imp);
// The method that this class itself defines (not inherited), or null.
Method class_getOwnMethod(Class cls, SEL name);

// ---------------------------------------------------------------------------
// Ivars

Ivar class_getInstanceVariable(Class cls, const char* name);
ptrdiff_t ivar_getOffset(Ivar ivar);
const char* ivar_getName(Ivar ivar);
const char* ivar_getTypeEncoding(Ivar ivar);
// Borrowed: the object stays owned by the slot.
id object_getIvar(id obj, Ivar ivar);
// Retains the new value and releases the old one.
void object_setIvar(id obj, Ivar ivar, id value);

// ---------------------------------------------------------------------------
// Instances

// A new instance with one reference owned by the caller; C++ members built.
Ref<> class_createInstance(Class cls, size_t extraBytes);
// The root dealloc: releases associated objects, zeroes weak references,
// releases object ivars, destroys C++ members, frees the memory.
void object_dispose(id obj);
// Marks an object as never counted nor freed (for literals that live forever).
void objc_makeImmortal(id obj);

// ---------------------------------------------------------------------------
// Associated objects

enum objc_AssociationPolicy : uintptr_t {
  OBJC_ASSOCIATION_ASSIGN = 0,
  OBJC_ASSOCIATION_RETAIN_NONATOMIC = 1,
  OBJC_ASSOCIATION_COPY_NONATOMIC = 3,
  OBJC_ASSOCIATION_RETAIN = 01401,
  OBJC_ASSOCIATION_COPY = 01403,
};
void objc_setAssociatedObject(id obj, const void* key, id value, objc_AssociationPolicy policy);
// Borrowed, as in the real runtime.
id objc_getAssociatedObject(id obj, const void* key);
// The same value with a reference taken under the association lock.
Ref<> objc_copyAssociatedObject(id obj, const void* key);
void objc_removeAssociatedObjects(id obj);

// The runtime's view of which classes are registered (for tests and tools).
size_t objc_classCount();
