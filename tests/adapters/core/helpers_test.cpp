// The helpers adapters send with: results they do not use, the app's
// optional methods, and the same-track test.
#include <gtest/gtest.h>

#include "adapters/framework/adapter.h"

namespace {

Weak<> gResultWatch;  // the last object a method below returned
Ref<> returnsObject(id, SEL, long long) {
  Ref<> made = msgSend<Ref<>>(objc_getClass("NSObject"), "new"_sel);
  gResultWatch = Weak<>(made);
  return made;
}
int gCalls = 0;
BOOL returnsBool(id, SEL, long long) {
  return ++gCalls, YES;
}
long long returnsInteger(id, SEL, long long n) {
  return ++gCalls, n;
}
void returnsNothing(id, SEL, long long) {
  ++gCalls;
}
long long answer(id, SEL) {
  return 42;
}

Class helperClass() {
  static Class cls = ClassBuilder("TestHelperTarget", "NSObject")
                         .method<&returnsObject>("makeWith:", "@@:q")
                         .method<&returnsBool>("boolWith:", "B@:q")
                         .method<&returnsInteger>("integerWith:", "q@:q")
                         .method<&returnsNothing>("nothingWith:", "v@:q")
                         .method<&answer>("answer", "q@:")
                         .build();
  return cls;
}

TEST(SendDiscardingResult, CallsWithTheResultTypeTheMethodDeclares) {
  Ref<> target = msgSend<Ref<>>(helperClass(), "new"_sel);
  adapters::sendDiscardingResult(target, "makeWith:"_sel, 1LL);
  EXPECT_EQ(gResultWatch.lock().get(), nullptr) << "the object result was released";

  struct Row {
    const char* selector;
  };
  const Row kCases[] = {{"boolWith:"}, {"integerWith:"}, {"nothingWith:"}};
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.selector);
    int before = gCalls;
    adapters::sendDiscardingResult(target, sel_registerName(row.selector), 7LL);
    EXPECT_EQ(gCalls, before + 1);
  }
  int before = gCalls;
  adapters::sendDiscardingResult(nil, "nothingWith:"_sel, 7LL);
  EXPECT_EQ(gCalls, before) << "nothing for a nil receiver";
}

TEST(SendIfAnswered, GivesZeroWhereTheReceiverLacksTheMethod) {
  Ref<> target = msgSend<Ref<>>(helperClass(), "new"_sel);
  Ref<> plain = msgSend<Ref<>>(objc_getClass("NSObject"), "new"_sel);
  struct Row {
    const char* name;
    id receiver;
    long long expected;
  };
  const Row kCases[] = {
      {"a receiver with the method", target, 42},
      {"a receiver without it", plain, 0},
      {"nil", nil, 0},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(adapters::sendIfAnswered<long long>(row.receiver, "answer"_sel), row.expected);
  }
}

TEST(IsSameTrack, AnswersAsIsEqualDoes) {
  Ref<NSString> a = NSString::make("spotify:track:1");
  Ref<NSString> equal = NSString::make("spotify:track:1");
  Ref<NSString> other = NSString::make("spotify:track:2");
  struct Row {
    const char* name;
    id track;
    id lastSent;
    bool same;
  };
  const Row kCases[] = {
      {"the same object", a, a, true},
      {"an equal object", a, equal, true},
      {"another track", a, other, false},
      {"nothing sent yet", a, nil, false},
      // A message to nil gives NO, even when nothing was sent either.
      {"no track", nil, nil, false},
      {"no track, something sent", nil, a, false},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(adapters::isSameTrack(row.track, row.lastSent), row.same);
  }
}

}  // namespace
