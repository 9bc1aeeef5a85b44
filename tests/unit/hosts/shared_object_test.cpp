// The shared-instance slot of the simulated apps.
#include "hosts/kit/shared_object.h"

#include <gtest/gtest.h>

#include "foundation/NSString.h"

namespace {

// At namespace scope, as the apps keep theirs: the slot is never freed.
hosts::SharedObject slot;

TEST(SharedObject, SetIfEmptyKeepsTheFirstObjectMadeAndGivesTheOneHeld) {
  Ref<> first = NSString::make("first"), second = NSString::make("second");
  EXPECT_EQ(slot.setIfEmpty(first).get(), first.get()) << "an empty slot takes it";
  EXPECT_EQ(slot.setIfEmpty(second).get(), first.get()) << "a second one made is not kept";
  EXPECT_EQ(slot.get().get(), first.get());
  slot.set(nil);
  EXPECT_EQ(slot.setIfEmpty(second).get(), second.get()) << "once cleared, the next one stays";
}

}  // namespace
