// A concise way to define runtime classes from C++.
//
//   struct QueueState : objc_object { std::vector<Ref<>> songs; Ref<> _player; };
//   Class cls = ClassBuilder("ANGPlayQueue", "NSObject")
//                   .storage<QueueState>()                 // C++ members
//                   .ivar("_player", &QueueState::_player)  // reachable by name
//                   .method<&nextSong>("nextSong", "@@:")
//                   .classMethod<&shared>("sharedInstance")
//                   .build();
//
// A storage type derives from the superclass's storage type (objc_object at
// the root); its members are built at alloc and destroyed at the end of the
// root dealloc. An explicit type encoding is checked against the C++
// signature, and a mismatch stops the program with both shown.
#pragma once

#include <new>
#include <string>

#include "objc/message.h"

namespace objc {
BOOL class_addCxxIvar(Class cls, const char* name, ptrdiff_t offset, const char* types);
void class_setInstanceSize(Class cls, size_t size);
[[noreturn]] void builderError(const std::string& what);
void checkDeclaredEncoding(const char* className, const char* sel, const char* declared,
                           const std::string& actual);

template <class T>
std::string memberEncoding() {
  if constexpr (kIsRef<T>) {
    return "@";
  } else {
    return typeEncoding<T>();
  }
}
}  // namespace objc

class ClassBuilder {
 public:
  ClassBuilder(const char* name, Class superclass);
  ClassBuilder(const char* name, const char* superclassName);

  // The C++ type of an instance. It must derive from the superclass's type.
  template <class T>
  ClassBuilder& storage() {
    static_assert(std::is_base_of_v<objc_object, T>);
    objc::class_setInstanceSize(cls_, sizeof(T));
    class_setCxxLifecycle(
        cls_, [](id obj) { ::new (static_cast<void*>(obj)) T(); },
        [](id obj) { static_cast<T*>(obj)->~T(); });
    return *this;
  }

  // An ivar that is a C++ member of the storage type (a Ref<> is an object slot).
  template <class T, class M>
  ClassBuilder& ivar(const char* name, M T::*member) {
    alignas(T) static unsigned char probe[sizeof(T)];
    auto* t = reinterpret_cast<T*>(probe);
    ptrdiff_t offset = reinterpret_cast<unsigned char*>(&(t->*member)) - probe;
    objc::class_addCxxIvar(cls_, name, offset, objc::memberEncoding<M>().c_str());
    return *this;
  }
  // An ivar managed by the runtime (object ivars are released at dealloc).
  ClassBuilder& ivar(const char* name, const char* types, size_t size, uint8_t log2Align);

  template <auto F>
  ClassBuilder& method(const char* sel, const char* types = nullptr) {
    return add(cls_, sel, objc::imp<F>(), types, objc::impEncoding<F>());
  }
  template <auto F>
  ClassBuilder& classMethod(const char* sel, const char* types = nullptr) {
    return add(object_getClass(reinterpret_cast<id>(cls_)), sel, objc::imp<F>(), types,
               objc::impEncoding<F>());
  }

  // Registers the class and returns it.
  Class build();
  Class cls() const { return cls_; }

 private:
  ClassBuilder& add(Class target, const char* sel, IMP imp, const char* types,
                    const std::string& actual);
  Class cls_;
};

// Adds a method made from F to an existing class (class_addMethod semantics).
template <auto F>
BOOL addMethod(Class cls, SEL sel, const char* types) {
  if (types) objc::checkDeclaredEncoding(class_getName(cls), sel_getName(sel), types,
                                         objc::impEncoding<F>());
  return class_addMethod(cls, sel, objc::imp<F>(), types ? types : objc::impEncoding<F>().c_str());
}
