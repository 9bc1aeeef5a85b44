// The root class NSObject and the class of blocks.
#include "objc/NSObject.h"

#include "objc/block.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/exception.h"
#include "objc/runtime_internal.h"

namespace {

Ref<> alloc(Class self, SEL) {
  return class_createInstance(self, 0);
}
// Both steps are message sends, so a subclass's own alloc or init is the one that runs. The result
// is what init returns, which need not be the object alloc made.
Ref<> newObject(Class self, SEL) {
  Ref<> obj = msgSend<Ref<>>(self, "alloc"_sel);
  return msgSend<Ref<>>(obj, "init"_sel);
}
Ref<> init(id self, SEL) {
  return self;
}
void dealloc(id self, SEL) {
  object_dispose(self);
}
Class classOfInstance(id self, SEL) {
  return object_getClass(self);
}
Class classItself(Class self, SEL) {
  return self;
}
// Null for a direct instance of NSObject, which is registered without a superclass.
Class superclassOfInstance(id self, SEL) {
  return class_getSuperclass(object_getClass(self));
}
Ref<> selfOf(id self, SEL) {
  return self;
}
BOOL isEqual(id self, SEL, id other) {
  return self == other;
}
unsigned long hashOf(id self, SEL) {
  // Agrees with the identity test in isEqual: a class that overrides one must override the other,
  // or equal objects could hash apart. The shift drops the low four address bits: 0x1000 gives
  // 0x100 and 0x1010 gives 0x101.
  return reinterpret_cast<uintptr_t>(self) >> 4;
}
BOOL respondsToSelector(id self, SEL, SEL sel) {
  return class_respondsToSelector(object_getClass(self), sel);
}
BOOL instancesRespondToSelector(Class self, SEL, SEL sel) {
  return class_respondsToSelector(self, sel);
}
BOOL isKindOfClass(id self, SEL, Class cls) {
  // Starts at the object's own class, so an exact match counts, and ends past the root. A null cls
  // is never matched and gives NO.
  for (Class c = object_getClass(self); c; c = class_getSuperclass(c)) {
    if (c == cls) return YES;
  }
  return NO;
}
BOOL isMemberOfClass(id self, SEL, Class cls) {
  return object_getClass(self) == cls;
}

// NSObject registers copy and mutableCopy but neither zone method, so a class becomes copyable by
// adding its own. Testing first reports the missing zone selector by name.
Ref<> copyVia(id self, SEL sel, SEL zoneSel) {
  if (!class_respondsToSelector(object_getClass(self), zoneSel))
    objc::unrecognizedSelector(self, zoneSel);
  return msgSend<Ref<>>(self, zoneSel, static_cast<void*>(nullptr));
}
Ref<> copy(id self, SEL sel) {
  return copyVia(self, sel, "copyWithZone:"_sel);
}
Ref<> mutableCopy(id self, SEL sel) {
  return copyVia(self, sel, "mutableCopyWithZone:"_sel);
}

// A block is immutable: copying one retains it.
Ref<> blockCopy(id self, SEL) {
  return self;
}
// Answers a direct copyWithZone: the same way as copy, which for blocks does not pass through
// copyVia.
Ref<> blockCopyWithZone(id self, SEL, void*) {
  return self;
}

}  // namespace

namespace objc {

IMP rootRespondsToSelectorImp() {
  return imp<&respondsToSelector>();
}

Class blockClass() {
  return objc::namedClass<"NSBlock">();
}

// Aborts instead of raising, so no caller can catch the mismatch and carry on.
void blockTypeMismatch(const Block* b, const std::string& called) {
  std::fprintf(stderr, "objc: type mismatch: a block of type \"%s\" was called as \"%s\"\n",
               b->types.c_str(), called.c_str());
  std::abort();
}

// Later calls return at once. NSObject has to be built first, because NSBlock finds its superclass
// by name.
void registerRootClasses() {
  if (objc_getClass("NSObject")) return;
  // Each type string gives the result, then self, the selector and the arguments: "B@:@" is a BOOL
  // from an object, a selector and one object. It must match the function's signature.
  ClassBuilder("NSObject", static_cast<Class>(nullptr))
      .classMethod<&alloc>("alloc", "@@:")
      .classMethod<&newObject>("new", "@@:")
      .classMethod<&classItself>("class", "#@:")
      .classMethod<&instancesRespondToSelector>("instancesRespondToSelector:", "B@::")
      .method<&init>("init", "@@:")
      .method<&dealloc>("dealloc", "v@:")
      .method<&classOfInstance>("class", "#@:")
      .method<&superclassOfInstance>("superclass", "#@:")
      .method<&selfOf>("self", "@@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&hashOf>("hash", "Q@:")
      .method<&respondsToSelector>("respondsToSelector:", "B@::")
      .method<&isKindOfClass>("isKindOfClass:", "B@:#")
      .method<&isMemberOfClass>("isMemberOfClass:", "B@:#")
      .method<&copy>("copy", "@@:")
      .method<&mutableCopy>("mutableCopy", "@@:")
      .build();

  ClassBuilder("NSBlock", "NSObject")
      .storage<Block>()
      .method<&blockCopy>("copy", "@@:")
      .method<&blockCopyWithZone>("copyWithZone:", "@@:^v")
      .build();
  // A block's callable goes with it.
  Class blk = objc_getClass("NSBlock");
  blk->cxxDestruct = [](id obj) {
    auto* b = static_cast<Block*>(obj);
    // Runs before the destructor because destroy and callable are read from the block itself. A
    // null destroy means there is nothing to run for the callable.
    if (b->destroy) b->destroy(b->callable);
    b->~Block();
  };
}

}  // namespace objc
