/*
 * Builds throwaway classes at run time, replaces their methods through MSHookMessageEx and sends
 * messages to see what runs. Each hook calls on through a global IMP slot that MSHookMessageEx
 * fills, so a method must be hooked before it is sent. Methods and hooks are plain functions
 * taking the receiver and the selector first, and they report through return values or global
 * counters and records. These globals outlive a single test, so a test that counts from zero more
 * than once resets its counter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "objc/runtime.h"
#include "substrate/substrate.h"

namespace {

// Class names are global to the runtime, so each call adds the next number: "App" may become
// "App0", and no later name from here gets that number again.
std::string uniqueName(const char* stem) {
  static std::atomic<int> n{0};
  return stem + std::to_string(n++);
}

// What the app's own methods received, so a test can compare with what was sent.
struct Received {
  long long integer = 0;
  double real = 0;
  BOOL flag = NO;
  CGSize size{};
  id object = nil;
  int calls = 0;
};
Received gApp;

Ref<> appMethod(id self, SEL, long long i, double d, BOOL b, CGSize s, id o) {
  // The old count is read before the record is overwritten, so calls keeps growing while the other
  // fields show only the latest call.
  gApp = Received{i, d, b, s, o, gApp.calls + 1};
  return o;
}
int appAnswer(id, SEL) { return 1; }

IMP gOriginal = nullptr;
int gHookCalls = 0;
// The parameter list must match appMethod's, because callImp passes the arguments on with exactly
// these types.
Ref<> hookedMethod(id self, SEL cmd, long long i, double d, BOOL b, CGSize s, id o) {
  ++gHookCalls;
  return objc::callImp<Ref<>>(gOriginal, self, cmd, i, d, b, s, o);
}

// Spells out appMethod's signature: object result, receiver, selector, long long, double, BOOL, a
// struct of two doubles, object. Change both together.
constexpr const char* kTypes = "@@:qdB{CGSize=dd}@";

TEST(Hooks, PassEveryKindOfArgumentThroughExactly) {
  Class cls = ClassBuilder(uniqueName("App").c_str(), "NSObject")
                  .method<&appMethod>("take:real:flag:size:object:", kTypes)
                  .build();
  SEL sel = "take:real:flag:size:object:"_sel;
  // Cleared first, so the assertion below proves that this very call filled the slot.
  gOriginal = nullptr;
  MSHookMessageEx(cls, sel, imp<&hookedMethod>(), &gOriginal);
  ASSERT_EQ(gOriginal, imp<&appMethod>());

  struct Row {
    const char* name;
    long long integer;
    double real;
    BOOL flag;
    CGSize size;
  };
  // The values would show a narrowed or swapped argument: INT64_MIN does not fit 32 bits, and
  // -1e308 and 1e-300 do not fit a float.
  const Row kCases[] = {
      {"zeros", 0, 0.0, NO, {0, 0}},
      {"extremes", INT64_MIN, -1e308, YES, {1e-300, 1e300}},
      {"ordinary", 60, 60.5, YES, {60, 60}},
      {"negative", -1, -0.0, NO, {-3.25, 7}},
  };
  Ref<> obj = msgSend<Ref<>>(cls, "new"_sel);
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    gHookCalls = 0;
    Ref<> got = msgSend<Ref<>>(obj, sel, row.integer, row.real, row.flag, row.size, obj);
    EXPECT_EQ(gHookCalls, 1);
    EXPECT_EQ(gApp.integer, row.integer);
    // -0.0 equals 0.0, so the comparison of values alone would miss a lost sign.
    EXPECT_EQ(std::signbit(gApp.real), std::signbit(row.real));
    EXPECT_EQ(gApp.real, row.real);
    EXPECT_EQ(gApp.flag, row.flag);
    EXPECT_EQ(gApp.size, row.size);
    EXPECT_EQ(gApp.object, obj.get());
    EXPECT_EQ(got.get(), obj.get()) << "the app's result comes back unchanged";
  }
}

IMP gInheritedOriginal = nullptr;
int hookedAnswer(id self, SEL cmd) { return 10 + objc::callImp<int>(gInheritedOriginal, self, cmd); }

TEST(Hooks, OnAnInheritedMethodAffectTheSubclassOnly) {
  Class base = ClassBuilder(uniqueName("Base").c_str(), "NSObject")
                   .method<&appAnswer>("answer", "i@:")
                   .build();
  Class sub = ClassBuilder(uniqueName("Sub").c_str(), base).build();
  // The subclass has no "answer" of its own, so the hook has to be added to it while the
  // superclass's method stays in place. A subclass instance then answers 10 + 1 = 11 and a base
  // instance still 1.
  MSHookMessageEx(sub, "answer"_sel, imp<&hookedAnswer>(), &gInheritedOriginal);
  EXPECT_EQ(gInheritedOriginal, imp<&appAnswer>()) << "the superclass's implementation";
  EXPECT_EQ(msgSend<int>(msgSend<Ref<>>(sub, "new"_sel), "answer"_sel), 11);
  EXPECT_EQ(msgSend<int>(msgSend<Ref<>>(base, "new"_sel), "answer"_sel), 1);
  // Looks at the subclass's own method only, which shows that the added one took over the
  // inherited type encoding.
  EXPECT_STREQ(method_getTypeEncoding(class_getOwnMethod(sub, "answer"_sel)), "i@:");
}

TEST(Hooks, OnAnAbsentClassOrMethodChangeNothingAndLeaveTheSlotNull) {
  Class cls = ClassBuilder(uniqueName("Plain").c_str(), "NSObject").build();
  struct Row {
    const char* name;
    Class cls;
    SEL sel;
  };
  const Row kCases[] = {
      {"nil class", nil, "answer"_sel},
      {"selector the class does not answer", cls, "notThere"_sel},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // A fresh slot for each row, so that one row cannot affect the next.
    IMP slot = nullptr;
    MSHookMessageEx(row.cls, row.sel, imp<&hookedAnswer>(), &slot);
    EXPECT_EQ(slot, nullptr);
  }
  // The failed hook must not have added the method either.
  EXPECT_FALSE(class_respondsToSelector(cls, "notThere"_sel));
  // A hook whose slot stayed null calls nothing: the zero value comes back.
  EXPECT_EQ(objc::callImp<int>(nullptr, nil, "answer"_sel), 0);
}

IMP gFirst = nullptr, gSecond = nullptr;
int firstHook(id self, SEL cmd) { return 100 + objc::callImp<int>(gFirst, self, cmd); }
int secondHook(id self, SEL cmd) { return 1000 + objc::callImp<int>(gSecond, self, cmd); }

// The second hook finds the first one in place and keeps it as its original. A call runs
// secondHook, firstHook and appAnswer in turn: 1000 + (100 + 1) = 1101.
TEST(Hooks, StackOnTheSameMethod) {
  Class cls = ClassBuilder(uniqueName("Twice").c_str(), "NSObject")
                  .method<&appAnswer>("answer", "i@:")
                  .build();
  MSHookMessageEx(cls, "answer"_sel, imp<&firstHook>(), &gFirst);
  MSHookMessageEx(cls, "answer"_sel, imp<&secondHook>(), &gSecond);
  EXPECT_EQ(gSecond, imp<&firstHook>());
  EXPECT_EQ(msgSend<int>(msgSend<Ref<>>(cls, "new"_sel), "answer"_sel), 1101);
}

Ref<> sharedThing(Class self, SEL) { return nil; }
IMP gClassOriginal = nullptr;
int gClassHookCalls = 0;
Ref<> hookedShared(Class self, SEL cmd) {
  ++gClassHookCalls;
  // callImp takes the receiver as an id, and a class is itself an object, hence the cast.
  return objc::callImp<Ref<>>(gClassOriginal, reinterpret_cast<id>(self), cmd);
}

TEST(Hooks, OnClassMethodsGoThroughTheMetaclass) {
  Class cls = ClassBuilder(uniqueName("Single").c_str(), "NSObject")
                  .classMethod<&sharedThing>("sharedInstance", "@@:")
                  .build();
  // Class methods are stored in the metaclass, which object_getClass returns for a class. Passing
  // cls itself would look among the instance methods.
  MSHookMessageEx(object_getClass(reinterpret_cast<id>(cls)), "sharedInstance"_sel,
                  imp<&hookedShared>(), &gClassOriginal);
  EXPECT_EQ(gClassOriginal, imp<&sharedThing>());
  msgSend<Ref<>>(cls, "sharedInstance"_sel);
  EXPECT_EQ(gClassHookCalls, 1);
}

}  // namespace
