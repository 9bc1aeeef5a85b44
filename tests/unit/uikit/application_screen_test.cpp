// UIApplication and UIScreen as hosts set them up and adapters read them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "objc/runtime.h"
#include "uikit/UIApplication.h"
#include "uikit/UIScreen.h"

namespace {

Ref<> sharedApplication() {
  return msgSend<Ref<>>(objc_getClass("UIApplication"), "sharedApplication"_sel);
}
Ref<> mainScreen() {
  return msgSend<Ref<>>(objc_getClass("UIScreen"), "mainScreen"_sel);
}
Ref<> newObject() {
  return msgSend<Ref<>>(NSObjectClass(), "new"_sel);
}

// The message and the C++ accessor must lead to the same instance, or a host and an adapter could
// each set up a different one.
TEST(UIApplication, ThereIsOneSharedApplication) {
  Ref<> app = sharedApplication();
  ASSERT_TRUE(app);
  EXPECT_EQ(app.get(), sharedApplication().get());
  EXPECT_EQ(app.get(), reinterpret_cast<id>(UIApplication::shared()));
  EXPECT_TRUE(msgSend<BOOL>(app, "isKindOfClass:"_sel, objc_getClass("UIApplication")));
}

TEST(UIApplication, TheDelegateIsWhatTheHostSetAndStaysAlive) {
  Ref<> app = sharedApplication();
  // The application is shared by the whole process, so an earlier test's delegate is cleared
  // before checking for none.
  msgSend<void>(app, "setDelegate:"_sel, nil);
  EXPECT_FALSE(msgSend<Ref<>>(app, "delegate"_sel));

  // Watches the first delegate without keeping it alive.
  Weak<> firstAlive;
  {
    Ref<> first = newObject();
    firstAlive = Weak<>(first);
    msgSend<void>(app, "setDelegate:"_sel, first);
  }
  // The host dropped its own reference; the application keeps the delegate.
  Ref<> got = msgSend<Ref<>>(app, "delegate"_sel);
  ASSERT_TRUE(got);
  EXPECT_EQ(got.get(), firstAlive.lock().get());
  // Gives up the test's own reference. Kept, it would hold the first delegate alive and the check
  // for its release would fail.
  got = nil;

  // A new delegate replaces the old one, which is then released.
  Ref<> second = newObject();
  msgSend<void>(app, "setDelegate:"_sel, second);
  EXPECT_EQ(msgSend<Ref<>>(app, "delegate"_sel).get(), second.get());
  EXPECT_FALSE(firstAlive.lock());

  msgSend<void>(app, "setDelegate:"_sel, nil);
  EXPECT_FALSE(msgSend<Ref<>>(app, "delegate"_sel));
}

TEST(UIApplication, TheDelegateMayBeReadWhileAnotherThreadSetsIt) {
  Ref<> app = sharedApplication();
  // The vector keeps all four alive throughout, so no address can be reused by a new object, and
  // it is complete before the reader starts, so both threads may read it without a lock.
  std::vector<Ref<>> delegates;
  for (int i = 0; i < 4; ++i) delegates.push_back(newObject());
  std::atomic<bool> stop{false};
  std::atomic<int> strangers{0};
  std::thread reader([&] {
    while (!stop.load()) {
      Ref<> d = msgSend<Ref<>>(app, "delegate"_sel);
      // No delegate counts as known, because the reader may run before the first one is set.
      bool known = !d;
      for (const Ref<>& candidate : delegates) known = known || d.get() == candidate.get();
      if (!known) strangers.fetch_add(1);
    }
  });
  // Goes through the four in turn so that nearly every read can meet a change. The last index is
  // 19999 % 4 = 3.
  for (int i = 0; i < 20000; ++i) msgSend<void>(app, "setDelegate:"_sel, delegates[i % 4]);
  // The reader loops until it sees this, so it must come before the join.
  stop = true;
  reader.join();
  EXPECT_EQ(strangers.load(), 0);
  // Makes the application let go of the last delegate, so the next test does not inherit it.
  msgSend<void>(app, "setDelegate:"_sel, nil);
}

long answer(id, SEL) {
  return 42;
}

TEST(UIApplication, HostsMayAddTheirOwnMethods) {
  // Apps reach their own objects through categories on UIApplication.
  Class cls = objc_getClass("UIApplication");
  // "q@:" stands for a 64-bit integer result, the receiver and the selector, which fits answer
  // where long has 64 bits. The method is added to the class, so the shared instance answers it
  // even if it was created earlier.
  ASSERT_TRUE(addMethod<&answer>(cls, sel_registerName("testAnswer"), "q@:"));
  EXPECT_EQ(msgSend<long>(sharedApplication(), sel_registerName("testAnswer")), 42);
}

TEST(UIScreen, TheMainScreenHasTheScaleTheHostSet) {
  Ref<> screen = mainScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen.get(), mainScreen().get());
  // Must run before the table below, which changes the scale of the one shared screen.
  EXPECT_DOUBLE_EQ(msgSend<double>(screen, "scale"_sel), UIScreen::kDefaultScale);

  struct Case {
    const char* name;  // what the host sets
    double set;        // the scale given to setScale:
    // The rows depend on their order, since each starts from the scale the last one left. The four
    // ignored values expect 2.608 because "fractional" set it just before.
    double expected;   // what scale answers afterwards
  } kCases[] = {
      {"three", 3.0, 3.0},
      {"one", 1.0, 1.0},
      {"fractional", 2.608, 2.608},
      // Nonsense is ignored: the previous scale stays.
      {"zero", 0.0, 2.608},
      {"negative", -2.0, 2.608},
      {"NaN", std::nan(""), 2.608},
      {"infinite", std::numeric_limits<double>::infinity(), 2.608},
      {"back to two", 2.0, 2.0},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    msgSend<void>(screen, "setScale:"_sel, row.set);
    EXPECT_DOUBLE_EQ(msgSend<double>(screen, "scale"_sel), row.expected);
    // The C++ accessor must agree with the message, as both read the same screen.
    EXPECT_DOUBLE_EQ(UIScreen::main()->scale(), row.expected);
  }
}

}  // namespace
