/*
 * Checks blocks built from C++ callables: makeBlock() pairs a callable with a type encoding, and
 * callBlock() runs it with typed arguments. The tests cover results, ownership of captures, nil
 * blocks, use as objects and, in debug builds, the check of the call's types.
 */
#include <gtest/gtest.h>

#include "test_classes.h"

using namespace objc_test;

namespace {

TEST(Blocks, CallTheirCallableWithItsArguments) {
  int seen = 0;
  Ref<Block> add = makeBlock<int(int, int)>([&](int a, int b) { return seen = a + b; });
  EXPECT_EQ(callBlock<int>(add, 2, 3), 5);
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(add->types, "i@?ii");
  Ref<Block> takesObject = makeBlock<void(id)>([](id) {});
  EXPECT_EQ(takesObject->types, "v@?@");
}

TEST(Blocks, CopyingRetainsAndTheCaptureLivesWithTheBlock) {
  Weak<> watch;
  Ref<Block> kept;
  {
    Ref<> captured = make(plainClass("Captured"));
    watch = captured;
    Ref<Block> b = makeBlock<Ref<>()>([captured] { return captured; });
    // Copying gives back the same block with one more owner, so kept alone carries the capture
    // past this scope.
    kept = Block_copy(b);
    EXPECT_EQ(kept.get(), b.get());
  }
  ASSERT_TRUE(watch.lock()) << "the block owns its capture";
  EXPECT_EQ(callBlock<Ref<>>(kept).get(), watch.lock().get());
  kept = nil;
  EXPECT_FALSE(watch.lock()) << "the capture went with the block";
}

TEST(Blocks, ANilBlockDoesNothing) {
  EXPECT_EQ(callBlock<int>(nullptr, 1), 0);
  callBlock<void>(nullptr);
}

TEST(Blocks, AreObjects) {
  Ref<Block> b = makeBlock<void()>([] {});
  EXPECT_TRUE(msgSend<BOOL>(b, "isKindOfClass:"_sel, objc_getClass("NSObject")));
  EXPECT_EQ(msgSend<Ref<>>(b, "copy"_sel).get(), reinterpret_cast<id>(b.get()));
}

#ifndef NDEBUG
TEST(BlocksDeathTest, ACallWithOtherTypesStopsTheProgram) {
  Ref<Block> b = makeBlock<void(int)>([](int) {});
  // The argument 1.5 makes the call's encoding end in "d" where the block declares "i". The
  // question marks are escaped because the expected text is a regular expression.
  EXPECT_DEATH(callBlock<void>(b, 1.5), "block of type \"v@\\?i\" was called as \"v@\\?d\"");
}
#endif

}  // namespace
