// The kit's accessor methods: each answers its member of the instance.
#include "hosts/kit/getter.h"

#include <gtest/gtest.h>

#include "foundation/NSString.h"
#include "objc/class_builder.h"
#include "objc/runtime.h"

namespace {

// Builds a class whose instances are Shelf objects, gives it three methods made by hosts::getter,
// and reads two instances back through messages. The members cover an object reference, an integer
// and a BOOL.
struct Shelf : objc_object {
  Ref<NSString> label;
  NSUInteger size = 0;
  BOOL open = NO;
};

TEST(Getter, AnswersTheMemberOfTheInstanceItIsSentTo) {
  // The selector need not match the member: size is answered as "count". Each encoding states the
  // member's type as the result, here "@", "Q" and "B".
  Class cls = ClassBuilder("KitGetterShelf", "NSObject")
                  .storage<Shelf>()
                  .method<&hosts::getter<&Shelf::label>>("label", "@@:")
                  .method<&hosts::getter<&Shelf::size>>("count", "Q@:")
                  .method<&hosts::getter<&Shelf::open>>("isOpen", "B@:")
                  .build();
  // Two instances with different values show that a getter reads the receiver and not some shared
  // object.
  Ref<> a = msgSend<Ref<>>(cls, "new"_sel), b = msgSend<Ref<>>(cls, "new"_sel);
  Ref<NSString> labelA = NSString::make("a"), labelB = NSString::make("b");
  // The cast is valid because storage<Shelf>() made Shelf the layout of this class's instances.
  static_cast<Shelf*>(a.get())->label = labelA;
  static_cast<Shelf*>(a.get())->size = 3;
  static_cast<Shelf*>(a.get())->open = YES;
  static_cast<Shelf*>(b.get())->label = labelB;
  // Compares pointers, so the getter must answer the very object stored and not an equal string.
  EXPECT_EQ(msgSend<Ref<>>(a, "label"_sel).get(), labelA.get());
  EXPECT_EQ(msgSend<Ref<>>(b, "label"_sel).get(), labelB.get());
  EXPECT_EQ(msgSend<NSUInteger>(a, "count"_sel), 3u);
  // Nothing was written to b's size, so this also shows that "new" ran the member initialisers of
  // Shelf.
  EXPECT_EQ(msgSend<NSUInteger>(b, "count"_sel), 0u);
  EXPECT_TRUE(msgSend<BOOL>(a, "isOpen"_sel));
  EXPECT_FALSE(msgSend<BOOL>(b, "isOpen"_sel));
}

}  // namespace
