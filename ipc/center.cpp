// ODCenter's names, life and misuse, and the registration of both classes.
#include <atomic>
#include <cmath>
#include <mutex>

#include "foundation/Foundation.h"
#include "ipc/center_methods.h"
#include "objc/class_slot.h"

namespace ipc {
namespace {

// Milliseconds; zero or less means no bound.
std::atomic<long long> gCallTimeoutMs{kDefaultCallTimeout.count()};

Class distributedCenterClass() {
  return objc::namedClass<"NSDistributedNotificationCenter">();
}

}  // namespace

// Relaxed order is enough, since the number stands alone and no other data is published with it.
void setCallTimeout(std::chrono::milliseconds timeout) {
  gCallTimeoutMs.store(timeout.count(), std::memory_order_relaxed);
}
std::chrono::milliseconds callTimeout() {
  return std::chrono::milliseconds(gCallTimeoutMs.load(std::memory_order_relaxed));
}

// The negated test also catches NaN, for which every comparison is false. 0.0004 seconds is 0.4 ms
// and becomes 1 ms, where truncation would give 0 and so remove the bound.
std::chrono::milliseconds callTimeoutFromSeconds(double seconds) {
  // Rounded up: a bound of a fraction of a millisecond is a bound, not none.
  if (!(seconds > 0)) return std::chrono::milliseconds(0);
  // The cap keeps the conversion below defined: 1e9 seconds is 1e12 ms, which fits a long long,
  // while infinity or a huge double would not.
  if (seconds > 1e9) seconds = 1e9;
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0)));
}

namespace detail {

// Makes a new center on every call. Two centers of one name are separate objects with separate
// registrations, and they meet only through the notification names they share.
Ref<> centerNamed(Class self, SEL, id name) {
  Ref<> center = msgSend<Ref<>>(self, "alloc"_sel);
  return msgSend<Ref<>>(center, "initWithName:"_sel, name);
}

Ref<> initWithName(ODCenter* self, SEL, id name) {
  Ref<> base = msgSendSuper<Ref<>>(class_getSuperclass(ODCenter::cls()), self, "init"_sel);
  if (!base) return nil;
  auto* center = static_cast<ODCenter*>(base.get());
  // A message to nil answers 0, so this one test covers a nil name as well as an empty one.
  if (msgSend<NSUInteger>(name, "length"_sel) == 0) {
    fail(center, "a center name must be supplied"_ns, "initWithName:"_sel);
  }
  // Copied so that a mutable string changed later by the caller cannot alter the message names
  // this center builds.
  center->_centerName = msgSend<Ref<NSString>>(name, "copy"_sel);
  center->_notificationCenter = msgSend<Ref<>>(distributedCenterClass(), "defaultCenter"_sel);
  center->_methods = NSMutableDictionary::make();
  return base;
}

Ref<> centerName(ODCenter* self, SEL) {
  return self->_centerName.get();
}

// Appends an object's description; a string's own text needs no copy.
void appendDescription(std::string& to, id object) {
  if (const NSString* s = ns_cast<NSString>(object)) {
    to += s->str();
  } else {
    to += NSDescription(object);
  }
}

// Names are built by concatenation: they are made for every call.
std::string messageNameOf(ODCenter* self, SEL selector) {
  std::string name = "ODCenter-";
  appendDescription(name, self->_centerName);
  name += '-';
  name += sel_getName(selector);
  return name;
}

// The unnamed SEL is this method's own selector; the last parameter is the remote method being
// named.
Ref<> messageNameForSelector(ODCenter* self, SEL, SEL selector) {
  return NSString::make(messageNameOf(self, selector));
}

Ref<> messageReplyNameForSelector(ODCenter* self, SEL, SEL selector, id uuid) {
  std::string name = messageNameOf(self, selector);
  name += "-reply-";
  appendDescription(name, uuid);
  return NSString::make(name);
}

// The class is taken from the object, so a subclass reports its own name. A nil center name reads
// "-[ODCenter initWithName:] - a center name must be supplied".
void throwException(ODCenter* self, SEL, id message, SEL method) {
  Ref<NSString> reason =
      NSStringWithFormat("-[%@ %@] - %@", NSStringFromClass(object_getClass(self)),
                         NSStringFromSelector(method), message);
  NSRaise(kExceptionName, reason->str());
}

// Callers go straight on after this and rely on it not returning. The second raise keeps that true
// even if the method messaged first has been replaced by one that returns.
void fail(ODCenter* self, id message, SEL method) {
  msgSend<void>(self, "_throwException:fromMethod:"_sel, message, method);
  NSRaise(kExceptionName, NSDescription(message));  // not reached
}

// The observer has to be removed while the fields are still intact, so before the superclass's
// dealloc. Otherwise a later call could be delivered to a freed object.
void dealloc(ODCenter* self, SEL) {
  // One removal ends the observation of every registered message name.
  msgSend<void>(self->_notificationCenter, "removeObserver:"_sel, self);
  // The superclass is taken from ODCenter and not from self's class: for an instance of a subclass
  // that would lead back to this same function without end.
  msgSendSuper<void>(class_getSuperclass(ODCenter::cls()), self, "dealloc"_sel);
}

// Seconds are used at the runtime boundary and whole milliseconds inside, so a value may read back
// rounded up: 0.0004 returns as 0.001.
void setCallTimeoutSeconds(Class, SEL, double seconds) {
  setCallTimeout(callTimeoutFromSeconds(seconds));
}
double callTimeoutSeconds(Class, SEL) {
  return static_cast<double>(callTimeout().count()) / 1000.0;
}

}  // namespace detail

void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    foundation::registerClasses();
    // A second copy of this code in the same process (a test linking the
    // product twice) finds the classes already there and uses them.
    if (objc_getClass("ODCenter")) return;
    using namespace detail;
    ClassBuilder("ODIPCMethod", "NSObject")
        .storage<ODIPCMethod>()
        .ivar("_target", &ODIPCMethod::_target)
        .ivar("_selector", &ODIPCMethod::_selector)
        .method<&initWithTargetSelector>("initWithTarget:selector:", "@@:@:")
        .method<&methodTarget>("target", "@@:")
        .method<&methodSelector>("selector", ":@:")
        .build();
    ClassBuilder("ODCenter", "NSObject")
        .storage<ODCenter>()
        .ivar("_notificationCenter", &ODCenter::_notificationCenter)
        .ivar("_methods", &ODCenter::_methods)
        .ivar("_centerName", &ODCenter::_centerName)
        .method<&initWithName>("initWithName:", "@@:@")
        .method<&addTargetAction>("addTarget:action:", "v@:@:")
        .method<&callExternalVoidMethod>("callExternalVoidMethod:withArguments:", "v@::@")
        .method<&callExternalMethod>("callExternalMethod:withArguments:", "@@::@")
        .method<&callExternalMethodCompletion>("callExternalMethod:withArguments:completion:",
                                               "v@::@@?")
        .method<&messageNameForSelector>("_messageNameForSelector:", "@@::")
        .method<&messageReplyNameForSelector>("_messageReplyNameForSelector:uuid:", "@@::@")
        .method<&messageReceived>("_messageReceived:", "v@:@")
        .method<&throwException>("_throwException:fromMethod:", "v@:@:")
        .method<&dealloc>("dealloc", "v@:")
        .method<&centerName>("centerName", "@@:")
        .classMethod<&centerNamed>("centerNamed:", "@@:@")
        .classMethod<&setCallTimeoutSeconds>("setCallTimeout:", "v@:d")
        .classMethod<&callTimeoutSeconds>("callTimeout", "d@:")
        .classMethod<&expectReceiverMessage>("expectReceiver", "v@:")
        .build();
  });
}

}  // namespace ipc

// Registers on first use, so callers need no set-up step. It must not be called from inside the
// registration itself, where call_once would wait for itself.
Class ODCenter::cls() {
  static Class cls = [] {
    ipc::registerClasses();
    return objc_getClass("ODCenter");
  }();
  return cls;
}

// Asks the runtime by name, so it finds the class even when another copy of this code registered
// it.
Class ODIPCMethod::cls() {
  static Class cls = [] {
    ipc::registerClasses();
    return objc_getClass("ODIPCMethod");
  }();
  return cls;
}
