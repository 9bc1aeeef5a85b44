/*
 * Exercises NSInvocation and NSMethodSignature against a class built at run time. receiverClass
 * registers plain functions as methods, newReceiver makes an instance, and invocationFor asks a
 * target for a method's signature and readies an invocation with target and selector. A test then
 * sets the argument if there is one, sends invoke and reads the result or the calls the receiver
 * recorded. The later tests turn to signatures: parsing type encodings, refusing malformed ones
 * and looking them up by selector.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/Foundation.h"
#include "raises.h"

namespace {

// A receiver with actions of several shapes; it records what it was sent.
struct Receiver : objc_object {
  // Selector names in the order they arrived. Comparing the whole vector shows both that the right
  // method ran and that it ran once.
  std::vector<std::string> calls;
  // A strong reference, so a receiver keeps its last argument alive until it is itself released.
  Ref<> lastArgument;
};

// An unchecked cast: obj must be an instance of the class from receiverClass, whose storage is a
// Receiver.
Receiver* asReceiver(id obj) {
  return static_cast<Receiver*>(obj);
}

Ref<> echo(id self, SEL, id arg) {
  asReceiver(self)->calls.push_back("echo:");
  asReceiver(self)->lastArgument = arg;
  return arg;
}
void handle(id self, SEL, id arg) {
  asReceiver(self)->calls.push_back("handle:");
  asReceiver(self)->lastArgument = arg;
}
Ref<> current(id self, SEL) {
  asReceiver(self)->calls.push_back("current");
  return NSString::make("now playing");
}
void ping(id self, SEL) {
  asReceiver(self)->calls.push_back("ping");
}
long long count(id, SEL) {
  return 3;
}
void twoArgs(id, SEL, id, id) {}
Ref<> make(Class, SEL) {
  return NSString::make("made");
}

// Built once, on first use, by the static's initialiser, so later calls return the same class and
// its name is registered a single time. The encodings are written by hand and must agree with
// their functions: "@@:@" reads as object result, then self, selector and one object argument.
// Since invoke compares an invocation's signature with these strings, a wrong one would change the
// results of the tests below.
Class receiverClass() {
  static Class cls = [] {
    return ClassBuilder("FoundationTestReceiver", "NSObject")
        .storage<Receiver>()
        .method<&echo>("echo:", "@@:@")
        .method<&handle>("handle:", "v@:@")
        .method<&current>("current", "@@:")
        .method<&ping>("ping", "v@:")
        .method<&count>("count", "q@:")
        .method<&twoArgs>("take:and:", "v@:@@")
        .classMethod<&make>("make", "@@:")
        .build();
  }();
  return cls;
}

Ref<Receiver> newReceiver() {
  return ref_cast<Receiver>(msgSend<Ref<>>(receiverClass(), "new"_sel));
}

// Returns nil if the target has no such method. Otherwise the signature comes first, since the
// invocation is made from it, then target and selector. Any argument is left for the caller to
// set.
Ref<NSInvocation> invocationFor(id target, SEL sel) {
  Ref<NSMethodSignature> sig =
      msgSend<Ref<NSMethodSignature>>(target, "methodSignatureForSelector:"_sel, sel);
  if (!sig) return nil;
  Ref<NSInvocation> inv =
      msgSend<Ref<NSInvocation>>(NSInvocation::cls(), "invocationWithMethodSignature:"_sel, sig);
  msgSend(inv, "setTarget:"_sel, target);
  msgSend(inv, "setSelector:"_sel, sel);
  return inv;
}

TEST(NSInvocations, CallAOneArgumentActionAndReadItsObjectResult) {
  Ref<Receiver> r = newReceiver();
  Ref<NSInvocation> inv = invocationFor(r, "echo:"_sel);
  ASSERT_TRUE(inv);
  Ref<NSString> message = NSString::make("next track");
  // The setter takes the address of a value, not the value, so the pointer needs a variable of
  // type id to live in.
  id arg = message;
  msgSend(inv, "setArgument:atIndex:"_sel, static_cast<void*>(&arg), 2L);
  msgSend(inv, "invoke"_sel);
  id result = nil;
  msgSend(inv, "getReturnValue:"_sel, static_cast<void*>(&result));
  // Compares pointers: the method must have returned this very object, not an equal copy.
  EXPECT_EQ(result, static_cast<id>(message.get()));
  EXPECT_EQ(r->calls, std::vector<std::string>{"echo:"});
  EXPECT_EQ(r->lastArgument.get(), static_cast<id>(message.get()));
  id back = nil;
  msgSend(inv, "getArgument:atIndex:"_sel, static_cast<void*>(&back), 2L);
  EXPECT_EQ(back, static_cast<id>(message.get()));
  EXPECT_EQ(msgSend<Ref<>>(inv, "target"_sel).get(), static_cast<id>(r.get()));
  EXPECT_EQ(msgSend<SEL>(inv, "selector"_sel), "echo:"_sel);
}

TEST(NSInvocations, CallVoidAndArgumentFreeActions) {
  struct Case {
    const char* name;
    SEL sel;
    bool objectArgument;
    const char* expectedCall;
    const char* expectedResult;  // description of the result, or nullptr for void
  };
  const Case kCases[] = {
      {"void, one object", "handle:"_sel, true, "handle:", nullptr},
      {"void, none", "ping"_sel, false, "ping", nullptr},
      {"object, none", "current"_sel, false, "current", "now playing"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // A fresh receiver for the row keeps calls down to what this invocation did.
    Ref<Receiver> r = newReceiver();
    Ref<NSInvocation> inv = invocationFor(r, row.sel);
    ASSERT_TRUE(inv);
    Ref<NSString> message = NSString::make("m");
    if (row.objectArgument) {
      id arg = message;
      msgSend(inv, "setArgument:atIndex:"_sel, static_cast<void*>(&arg), 2L);
    }
    msgSend(inv, "invoke"_sel);
    EXPECT_EQ(r->calls, std::vector<std::string>{row.expectedCall});
    if (row.objectArgument) {
      EXPECT_EQ(r->lastArgument.get(), static_cast<id>(message.get()));
    }
    if (row.expectedResult) {
      id result = nil;
      msgSend(inv, "getReturnValue:"_sel, static_cast<void*>(&result));
      EXPECT_EQ(NSDescription(result), row.expectedResult);
    }
  }
}

TEST(NSInvocations, RetainTheTargetAndTheArgument) {
  Weak<Receiver> weakTarget;
  Weak<NSString> weakArg;
  Ref<NSInvocation> inv;
  {
    Ref<Receiver> r = newReceiver();
    Ref<NSString> message = NSString::make("kept");
    weakTarget = Weak<Receiver>(r);
    weakArg = Weak<NSString>(message);
    inv = invocationFor(r, "handle:"_sel);
    id arg = message;
    msgSend(inv, "setArgument:atIndex:"_sel, static_cast<void*>(&arg), 2L);
  }
  // The local strong references ended with the block, so a successful lock means the invocation
  // itself holds the object.
  ASSERT_TRUE(weakTarget.lock());
  ASSERT_TRUE(weakArg.lock());
  msgSend(inv, "invoke"_sel);
  EXPECT_EQ(weakTarget.lock()->calls, std::vector<std::string>{"handle:"});
  // Running handle: also stored the string in the receiver's lastArgument. Dropping the invocation
  // frees the receiver, which lets go of that second reference, so both weak references must now
  // be empty.
  inv = nil;
  EXPECT_FALSE(weakTarget.lock());
  EXPECT_FALSE(weakArg.lock());
}

TEST(NSInvocations, ClassMethodsAndNilTargets) {
  Ref<NSInvocation> inv = invocationFor(reinterpret_cast<id>(receiverClass()), "make"_sel);
  ASSERT_TRUE(inv);
  msgSend(inv, "invoke"_sel);
  id result = nil;
  msgSend(inv, "getReturnValue:"_sel, static_cast<void*>(&result));
  EXPECT_EQ(NSDescription(result), "made");

  // With no target, invoke does nothing and the result is nil.
  msgSend(inv, "setTarget:"_sel, nil);
  msgSend(inv, "invoke"_sel);
  // Filled with a pointer that is not nil, so the check below passes only if getReturnValue:
  // really writes. It also shows that "made" from the earlier call is not kept.
  result = reinterpret_cast<id>(&inv);
  msgSend(inv, "getReturnValue:"_sel, static_cast<void*>(&result));
  EXPECT_EQ(result, nil);
}

TEST(NSInvocations, UnsupportedOrMismatchedSignaturesRaise) {
  struct Case {
    const char* name;
    const char* types;  // the invocation's signature
    SEL sel;            // the message
    const char* reason;
  };
  // The shape is checked before the match with the method. "q@:" is count's own encoding and is
  // still refused, and "v@:q" differs from the "v@:@" of handle: but is reported as unsupported,
  // not as a mismatch. The last row has a supported shape, so it gets as far as the comparison
  // with the "@@:@" of echo:.
  const Case kCases[] = {
      {"scalar result", "q@:", "count"_sel,
       "-[NSInvocation invoke]: the signature \"q@:\" is not supported: only an object or void "
       "result and at most one object argument"},
      {"two arguments", "v@:@@", "take:and:"_sel,
       "-[NSInvocation invoke]: the signature \"v@:@@\" is not supported: only an object or void "
       "result and at most one object argument"},
      {"scalar argument", "v@:q", "handle:"_sel,
       "-[NSInvocation invoke]: the signature \"v@:q\" is not supported: only an object or void "
       "result and at most one object argument"},
      {"signature differs from the method", "v@:@", "echo:"_sel,
       "-[NSInvocation invoke]: the signature \"v@:@\" does not match the method echo: of "
       "FoundationTestReceiver (\"@@:@\")"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<Receiver> r = newReceiver();
    // Made from the row's text and not by asking the receiver, as invocationFor does, so that
    // signature and method can disagree.
    Ref<NSMethodSignature> sig = NSMethodSignature::make(row.types);
    ASSERT_TRUE(sig);
    Ref<NSInvocation> inv = NSInvocation::make(sig);
    msgSend(inv, "setTarget:"_sel, r);
    msgSend(inv, "setSelector:"_sel, row.sel);
    Raised raised = raisedBy([&] { msgSend(inv, "invoke"_sel); });
    EXPECT_EQ(raised.name, "NSInvalidArgumentException");
    EXPECT_EQ(raised.reason, row.reason);
    EXPECT_TRUE(r->calls.empty());
  }
  // A target that lacks the method: the runtime's unrecognised selector.
  Ref<NSInvocation> inv = NSInvocation::make(NSMethodSignature::make("v@:"));
  Ref<> plain = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  msgSend(inv, "setTarget:"_sel, plain);
  msgSend(inv, "setSelector:"_sel, "ping"_sel);
  Raised raised = raisedBy([&] { msgSend(inv, "invoke"_sel); });
  EXPECT_EQ(raised.name, "NSInvalidArgumentException");
  EXPECT_NE(raised.reason.find("unrecognized selector"), std::string::npos);
}

TEST(NSInvocations, ArgumentIndexesAreChecked) {
  // Three arguments, so the last valid index is 2 and 3 is one past it.
  Ref<NSInvocation> inv = NSInvocation::make(NSMethodSignature::make("v@:@"));
  id arg = nil;
  struct Case {
    const char* name;
    long index;
    const char* reason;
  };
  const Case kCases[] = {
      {"past the end", 3, "-[NSInvocation setArgument:atIndex:]: index (3) out of bounds [-1, 2]"},
      {"negative", -1, "-[NSInvocation setArgument:atIndex:]: index (-1) out of bounds [-1, 2]"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Raised r = raisedBy(
        [&] { msgSend(inv, "setArgument:atIndex:"_sel, static_cast<void*>(&arg), row.index); });
    EXPECT_EQ(r.name, "NSInvalidArgumentException");
    EXPECT_EQ(r.reason, row.reason);
  }
  // Index 0 and 1 are the target and the selector.
  Ref<Receiver> rcv = newReceiver();
  id target = rcv;
  SEL sel = "handle:"_sel;
  msgSend(inv, "setArgument:atIndex:"_sel, static_cast<void*>(&target), 0L);
  msgSend(inv, "setArgument:atIndex:"_sel, static_cast<void*>(&sel), 1L);
  // Target and selector came in by index alone, without setTarget: or setSelector:, and argument 2
  // was not set. The method is still called.
  msgSend(inv, "invoke"_sel);
  EXPECT_EQ(rcv->calls, std::vector<std::string>{"handle:"});
}

TEST(NSMethodSignatures, DescribeAMethodsTypes) {
  struct Case {
    const char* name;
    const char* types;
    NSUInteger arguments;
    const char* returnType;
    NSUInteger returnLength;
    std::vector<std::string> argumentTypes;
  };
  // Counts include self and the selector, so "v@:@" has 3. The digits in "v24@0:8@16" are a frame
  // size and offsets and are skipped, as are the qualifiers V and r. A return length is in bytes:
  // 8 for an object, 2 x 8 = 16 for a struct of two doubles, 0 for void. "@?" and "^v" stay whole
  // as one type.
  const Case kCases[] = {
      {"void action", "v@:@", 3, "v", 0, {"@", ":", "@"}},
      {"with offsets", "v24@0:8@16", 3, "v", 0, {"@", ":", "@"}},
      {"object result", "@@:", 2, "@", 8, {"@", ":"}},
      {"scalars", "B@:qQdi", 6, "B", 1, {"@", ":", "q", "Q", "d", "i"}},
      {"struct", "{CGSize=dd}@:{_NSRange=QQ}", 3, "{CGSize=dd}", 16, {"@", ":", "{_NSRange=QQ}"}},
      {"block and pointers", "v@:@?^v^@", 5, "v", 0, {"@", ":", "@?", "^v", "^@"}},
      {"qualifiers", "Vv@:r*", 3, "v", 0, {"@", ":", "*"}},
      {"class-named object", "@\"NSString\"@:", 2, "@\"NSString\"", 8, {"@", ":"}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSMethodSignature> sig = msgSend<Ref<NSMethodSignature>>(
        NSMethodSignature::cls(), "signatureWithObjCTypes:"_sel, row.types);
    ASSERT_TRUE(sig);
    EXPECT_EQ(msgSend<NSUInteger>(sig, "numberOfArguments"_sel), row.arguments);
    EXPECT_STREQ(msgSend<const char*>(sig, "methodReturnType"_sel), row.returnType);
    EXPECT_EQ(msgSend<NSUInteger>(sig, "methodReturnLength"_sel), row.returnLength);
    for (NSUInteger i = 0; i < row.argumentTypes.size(); ++i) {
      // One side is a std::string, so this compares text. The return type above needs EXPECT_STREQ
      // because both its sides are C strings.
      EXPECT_EQ(msgSend<const char*>(sig, "getArgumentTypeAtIndex:"_sel, i), row.argumentTypes[i]);
    }
  }
  Ref<NSMethodSignature> sig = NSMethodSignature::make("v@:");
  Raised r = raisedBy([&] { (void)msgSend<const char*>(sig, "getArgumentTypeAtIndex:"_sel, 2UL); });
  EXPECT_EQ(r.reason,
            "-[NSMethodSignature getArgumentTypeAtIndex:]: index (2) out of bounds [0, 1]");
}

TEST(NSMethodSignatures, MalformedEncodingsRaise) {
  // Among these are an empty string, an unknown code after valid ones, a struct with no closing
  // brace and a pointer with no target type.
  const char* kBad[] = {"", "v@:x", "{CGSize=dd", "{Opaque}", "b4", "[x]", "^", "(U=)"};
  for (const char* types : kBad) {
    SCOPED_TRACE(types);
    Raised r = raisedBy([&] {
      (void)msgSend<Ref<>>(NSMethodSignature::cls(), "signatureWithObjCTypes:"_sel, types);
    });
    EXPECT_EQ(r.name, "NSInvalidArgumentException");
  }
  Raised r = raisedBy([] {
    (void)msgSend<Ref<>>(NSMethodSignature::cls(), "signatureWithObjCTypes:"_sel,
                         static_cast<const char*>(nullptr));
  });
  EXPECT_EQ(r.reason, "+[NSMethodSignature signatureWithObjCTypes:]: NULL types");
}

TEST(NSObjectSignatures, AnswerTheMethodsTypesOrNil) {
  Ref<Receiver> r = newReceiver();
  Ref<NSMethodSignature> sig =
      msgSend<Ref<NSMethodSignature>>(r, "methodSignatureForSelector:"_sel, "echo:"_sel);
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->plainTypes(), "@@:@");
  // An unknown selector gives nil and does not raise, which the early return in invocationFor
  // relies on.
  EXPECT_FALSE(msgSend<Ref<>>(r, "methodSignatureForSelector:"_sel, "noSuchAction:"_sel));
  // A class answers for its class methods, and for its instances when asked so.
  EXPECT_TRUE(msgSend<Ref<>>(receiverClass(), "methodSignatureForSelector:"_sel, "make"_sel));
  // echo: is an instance method, so the class does not answer for it under this message; the one
  // below asks on behalf of instances.
  EXPECT_FALSE(msgSend<Ref<>>(receiverClass(), "methodSignatureForSelector:"_sel, "echo:"_sel));
  Ref<NSMethodSignature> inst = msgSend<Ref<NSMethodSignature>>(
      receiverClass(), "instanceMethodSignatureForSelector:"_sel, "handle:"_sel);
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->plainTypes(), "v@:@");
}

}  // namespace
