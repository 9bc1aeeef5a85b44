// NSMethodSignature and NSInvocation, and NSObject's methodSignatureForSelector:.
#include "foundation/NSInvocation.h"

#include <cstring>
#include <string>

#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "foundation/registration.h"
#include "objc/NSObject.h"
#include "objc/class_builder.h"

namespace {

// Describes a method's types as an object and packages a message so that it can be sent later. A
// signature is parsed once into parts with the result first, so argument i has its type at parts[i
// + 1]. An invocation keeps argument 0 and 1 in its target and selector fields and the others in
// slots, argument i at arguments[i - 2]. Callers fill these in and then invoke, which compares the
// signature with the target's actual method before calling it and stores an object result for
// getReturnValue:.
bool isObjectType(const std::string& t) {
  return !t.empty() && t[0] == '@';
}

[[noreturn]] void raiseArg(const char* where, const std::string& why) {
  NSRaise(NSInvalidArgumentException, std::string(where) + ": " + why);
}

// NSMethodSignature messages ----------------------------------------------------

Ref<> signatureWithObjCTypes(Class, SEL, const char* types) {
  // NULL is caught first because the message below appends types to a std::string, which must not
  // be given a null pointer.
  if (!types) raiseArg("+[NSMethodSignature signatureWithObjCTypes:]", "NULL types");
  Ref<NSMethodSignature> sig = NSMethodSignature::make(types);
  if (!sig) {
    raiseArg("+[NSMethodSignature signatureWithObjCTypes:]",
             std::string("unsupported type encoding \"") + types + "\"");
  }
  return sig;
}
NSUInteger numberOfArguments(NSMethodSignature* self, SEL) {
  return self->numberOfArguments();
}
const char* methodReturnType(NSMethodSignature* self, SEL) {
  // The pointer refers to the signature's own string, so it is valid only while the signature
  // lives. parts[0] exists because make refuses an empty list.
  return self->parts[0].type.c_str();
}
NSUInteger methodReturnLength(NSMethodSignature* self, SEL) {
  return self->parts[0].size;
}
const char* argumentTypeAtIndex(NSMethodSignature* self, SEL, NSUInteger i) {
  // Index 0 is self and 1 is _cmd. The message computes the upper bound as a signed number, so a
  // signature without arguments reports [0, -1] and not a huge wrapped value.
  if (i >= self->numberOfArguments()) {
    raiseArg("-[NSMethodSignature getArgumentTypeAtIndex:]",
             "index (" + std::to_string(i) + ") out of bounds [0, " +
                 std::to_string(static_cast<long>(self->numberOfArguments()) - 1) + "]");
  }
  return self->parts[i + 1].type.c_str();
}
BOOL signatureIsEqual(NSMethodSignature* self, SEL, id other) {
  NSMethodSignature* s = ns_cast<NSMethodSignature>(other);
  // Compares the parsed types and not the original text, so encodings that differ only in frame
  // offsets are equal.
  return s && s->plainTypes() == self->plainTypes();
}
NSUInteger signatureHash(NSMethodSignature* self, SEL) {
  // Hashes the same string that isEqual: compares, so equal signatures have equal hashes.
  return std::hash<std::string>()(self->plainTypes());
}

// NSObject additions -------------------------------------------------------------

Ref<NSMethodSignature> signatureOf(Class cls, SEL sel) {
  // A null class, a null selector or a method that is not found gives nil; nothing is raised here.
  if (!cls || !sel) return nil;
  Method m = class_getInstanceMethod(cls, sel);
  if (!m) return nil;
  return NSMethodSignature::make(method_getTypeEncoding(m));
}
Ref<> methodSignatureForSelector(id self, SEL, SEL sel) {
  // For an instance this is its class and for a class object its metaclass, so sending the message
  // to a class describes its class methods.
  return signatureOf(object_getClass(self), sel);
}
Ref<> instanceMethodSignatureForSelector(Class self, SEL, SEL sel) {
  // Here self is the class to search, so the result describes a method of its instances.
  return signatureOf(self, sel);
}

// NSInvocation messages ----------------------------------------------------------

Ref<> invocationWithMethodSignature(Class, SEL, id sig) {
  NSMethodSignature* s = ns_cast<NSMethodSignature>(sig);
  // Rejected here because NSInvocation::make reads the signature without a check.
  if (!s) raiseArg("+[NSInvocation invocationWithMethodSignature:]", "nil signature");
  return NSInvocation::make(s);
}
Ref<> methodSignature(NSInvocation* self, SEL) {
  return self->signature;
}
Ref<> target(NSInvocation* self, SEL) {
  return self->target;
}
void setTarget(NSInvocation* self, SEL, id t) {
  self->target = t;
}
SEL selector(NSInvocation* self, SEL) {
  return self->selector;
}
void setSelector(NSInvocation* self, SEL, SEL s) {
  self->selector = s;
}
void retainArguments(NSInvocation*, SEL) {}  // arguments are always retained
BOOL argumentsRetained(NSInvocation*, SEL) {
  return YES;
}

// The type of argument `index` (0 is self, 1 is _cmd), checked against the bounds.
const foundation::TypeInfo& argumentType(NSInvocation* self, const char* where, long index) {
  // Counted as a signed long to match index; in an unsigned comparison a negative index would turn
  // into a huge number.
  long count = static_cast<long>(self->signature->numberOfArguments());
  if (index < 0 || index >= count) {
    raiseArg(where, "index (" + std::to_string(index) + ") out of bounds [-1, " +
                        std::to_string(count - 1) + "]");
  }
  return self->signature->parts[static_cast<size_t>(index) + 1];
}

void setArgument(NSInvocation* self, SEL, void* value, long index) {
  const char* where = "-[NSInvocation setArgument:atIndex:]";
  // Runs before anything is stored. The bounds check also guarantees the slot used below, since
  // make creates one for each argument past the first two. With "v@:@" the count is 3, so index 2
  // passes and uses arguments[0].
  const foundation::TypeInfo& type = argumentType(self, where, index);
  if (!value) raiseArg(where, "NULL argument pointer");
  if (index == 0) {
    self->target = *static_cast<id*>(value);
  } else if (index == 1) {
    self->selector = *static_cast<SEL*>(value);
  } else {
    NSInvocation::Slot& slot = self->arguments[static_cast<size_t>(index) - 2];
    if (isObjectType(type.type)) {
      // value points to a variable holding the object, not to the object itself. The slot takes
      // its own reference, so the caller may let go of the object afterwards.
      slot.object = *static_cast<id*>(value);
    } else if (type.size <= slot.bytes.size()) {
      std::memcpy(slot.bytes.data(), value, type.size);
    } else {
      raiseArg(where, "argument type \"" + type.type + "\" is not supported");
    }
  }
}

void getArgument(NSInvocation* self, SEL, void* out, long index) {
  const char* where = "-[NSInvocation getArgument:atIndex:]";
  const foundation::TypeInfo& type = argumentType(self, where, index);
  if (!out) raiseArg(where, "NULL argument pointer");
  if (index == 0) {
    *static_cast<id*>(out) = self->target.get();
  } else if (index == 1) {
    *static_cast<SEL*>(out) = self->selector;
  } else {
    const NSInvocation::Slot& slot = self->arguments[static_cast<size_t>(index) - 2];
    // The object pointer is written out without a retain for the caller, who must take a reference
    // to keep it beyond the invocation's own.
    if (isObjectType(type.type)) {
      *static_cast<id*>(out) = slot.object.get();
    } else if (type.size <= slot.bytes.size()) {
      // Slots start zeroed, so a scalar that was never set reads as zero bytes.
      std::memcpy(out, slot.bytes.data(), type.size);
    } else {
      raiseArg(where, "argument type \"" + type.type + "\" is not supported");
    }
  }
}

void invokeOn(NSInvocation* self, id target) {
  const char* where = "-[NSInvocation invoke]";
  // Cleared before any check, so a nil target or a raised exception does not leave the result of
  // an earlier call behind.
  self->result = NSInvocation::Slot{};
  if (!target) return;  // a message to nil does nothing
  // Checked after the target, so an invocation with neither target nor selector returns quietly.
  if (!self->selector) raiseArg(where, "no selector");
  const std::vector<foundation::TypeInfo>& parts = self->signature->parts;
  const std::string& ret = parts[0].type;
  // parts: result, self, _cmd, then the arguments.
  size_t extra = parts.size() >= 3 ? parts.size() - 3 : 0;
  // The order of the tests matters: parts[3] is read only when extra is 1, so it exists. "v@:@"
  // has four parts and passes with extra = 1, while "v@:@@" has extra = 2 and is refused.
  bool shapeOk = parts.size() >= 3 && (ret == "v" || isObjectType(ret)) && extra <= 1 &&
                 (extra == 0 || isObjectType(parts[3].type));
  std::string plain = self->signature->plainTypes();
  if (!shapeOk) {
    raiseArg(where, "the signature \"" + plain +
                        "\" is not supported: only an object or void result and at most one "
                        "object argument");
  }
  // Looked up in the class of the target at the time of the call, because the signature may have
  // been made from another object or from a plain string.
  Method m = class_getInstanceMethod(object_getClass(target), self->selector);
  if (!m) objc::unrecognizedSelector(target, self->selector);
  // The calls below choose the C++ function type from the signature alone. If the method had other
  // types, it would be called with the wrong arguments or result.
  if (!objc::encodingsMatch(method_getTypeEncoding(m), plain)) {
    raiseArg(where, "the signature \"" + plain + "\" does not match the method " +
                        sel_getName(self->selector) + " of " +
                        class_getName(object_getClass(target)) + " (\"" +
                        method_getTypeEncoding(m) + "\")");
  }
  IMP imp = method_getImplementation(m);
  // Held for the call, so that the callee may replace the invocation's target.
  Ref<> held(target);
  // A separate reference, so that the argument outlives the call even if the callee replaces it in
  // the invocation.
  Ref<> arg = extra == 1 ? self->arguments[0].object : Ref<>();
  if (ret == "v") {
    if (extra == 0) {
      objc::callImp<void>(imp, held, self->selector);
    } else {
      objc::callImp<void>(imp, held, self->selector, arg.get());
    }
  } else {
    Ref<> r = extra == 0 ? objc::callImp<Ref<>>(imp, held, self->selector)
                         : objc::callImp<Ref<>>(imp, held, self->selector, arg.get());
    // Stored once the call has returned and held until the next invoke clears it, which lets
    // getReturnValue: hand out a pointer it does not retain.
    self->result.object = std::move(r);
  }
}

void invoke(NSInvocation* self, SEL) {
  invokeOn(self, self->target);
}
void invokeWithTarget(NSInvocation* self, SEL, id t) {
  // The new target stays set, so a later plain invoke sends to t as well; passing nil clears the
  // old target.
  self->target = t;
  invokeOn(self, t);
}

void getReturnValue(NSInvocation* self, SEL, void* out) {
  if (!out) raiseArg("-[NSInvocation getReturnValue:]", "NULL pointer");
  const foundation::TypeInfo& ret = self->signature->parts[0];
  // Before the first invoke, or after one with a nil target, an object result reads as nil.
  if (isObjectType(ret.type)) {
    *static_cast<id*>(out) = self->result.object.get();
  } else if (ret.size <= self->result.bytes.size()) {
    std::memcpy(out, self->result.bytes.data(), ret.size);
  }
}

}  // namespace

// NSMethodSignature --------------------------------------------------------------

Class NSMethodSignature::cls() {
  static Class c = foundation::classNamed("NSMethodSignature");
  return c;
}

Ref<NSMethodSignature> NSMethodSignature::make(const char* types) {
  std::optional<std::vector<foundation::TypeInfo>> parts = foundation::parseMethodTypes(types);
  // Refusing an empty list as well as a failed parse lets the other methods read parts[0] without
  // a check.
  if (!parts || parts->empty()) return nil;
  Ref<NSMethodSignature> sig = ref_cast<NSMethodSignature>(class_createInstance(cls(), 0));
  sig->types = types;
  sig->parts = std::move(*parts);
  return sig;
}

// Joins the parsed types in order: "v24@0:8@16" becomes "v@:@". Equality, the hash and the check
// in invokeOn all use this form.
std::string NSMethodSignature::plainTypes() const {
  std::string s;
  for (const foundation::TypeInfo& t : parts) s += t.type;
  return s;
}

// NSInvocation -------------------------------------------------------------------

Class NSInvocation::cls() {
  static Class c = foundation::classNamed("NSInvocation");
  return c;
}

Ref<NSInvocation> NSInvocation::make(NSMethodSignature* signature) {
  Ref<NSInvocation> inv = ref_cast<NSInvocation>(class_createInstance(cls(), 0));
  inv->signature = signature;
  // The comparison comes before the subtraction because n is unsigned: a signature with fewer than
  // two arguments would wrap to a huge size. "v@:@" has n = 3 and gets one slot.
  size_t n = signature->numberOfArguments();
  inv->arguments.resize(n > 2 ? n - 2 : 0);
  return inv;
}

void foundation::registerInvocations() {
  ClassBuilder("NSMethodSignature", "NSObject")
      .storage<NSMethodSignature>()
      .classMethod<&signatureWithObjCTypes>("signatureWithObjCTypes:", "@@:*")
      .method<&numberOfArguments>("numberOfArguments", "Q@:")
      .method<&methodReturnType>("methodReturnType", "*@:")
      .method<&methodReturnLength>("methodReturnLength", "Q@:")
      .method<&argumentTypeAtIndex>("getArgumentTypeAtIndex:", "*@:Q")
      .method<&signatureIsEqual>("isEqual:", "B@:@")
      .method<&signatureHash>("hash", "Q@:")
      .build();
  ClassBuilder("NSInvocation", "NSObject")
      .storage<NSInvocation>()
      .classMethod<&invocationWithMethodSignature>("invocationWithMethodSignature:", "@@:@")
      .method<&methodSignature>("methodSignature", "@@:")
      .method<&target>("target", "@@:")
      .method<&setTarget>("setTarget:", "v@:@")
      .method<&selector>("selector", ":@:")
      .method<&setSelector>("setSelector:", "v@::")
      .method<&setArgument>("setArgument:atIndex:", "v@:^vq")
      .method<&getArgument>("getArgument:atIndex:", "v@:^vq")
      .method<&retainArguments>("retainArguments", "v@:")
      .method<&argumentsRetained>("argumentsRetained", "B@:")
      .method<&invoke>("invoke", "v@:")
      .method<&invokeWithTarget>("invokeWithTarget:", "v@:@")
      .method<&getReturnValue>("getReturnValue:", "v@:^v")
      .build();
  // These two go onto the existing root class, so classes derived from it inherit them.
  Class root = NSObjectClass();
  addMethod<&methodSignatureForSelector>(root, "methodSignatureForSelector:"_sel, "@@::");
  // A class method belongs to the metaclass, which is the class of the root class object; that is
  // why the function receives a Class as self.
  addMethod<&instanceMethodSignatureForSelector>(object_getClass(reinterpret_cast<id>(root)),
                                                 "instanceMethodSignatureForSelector:"_sel, "@@::");
}
