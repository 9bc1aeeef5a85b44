// Integer properties: the value boxed in an NSValue of type "i".
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "adapters/framework/host.h"
#include "objc/runtime.h"

using adapters::Host;

namespace {

using Controller = Host<"TestTokenController">;

TEST(AnIntegerProperty, KeepsItsValueInAnNSValueOfTypeInt) {
  ClassBuilder("TestTokenController", "NSObject").build();
  // The class starts without these methods, so both steps add their accessor pair rather than
  // replace anything.
  adapters::installSteps({
      Controller::intProperty<"skipToken", "setSkipToken:">(),
      Controller::intProperty<"updateToken", "setUpdateToken:">(),
  });
  Class cls = objc_getClass("TestTokenController");
  EXPECT_STREQ(method_getTypeEncoding(class_getInstanceMethod(cls, "skipToken"_sel)), "i@:");
  EXPECT_STREQ(method_getTypeEncoding(class_getInstanceMethod(cls, "setSkipToken:"_sel)), "v@:i");

  Ref<> controller = msgSend<Ref<>>(cls, "new"_sel);
  EXPECT_EQ(msgSend<int>(controller, "skipToken"_sel), 0) << "0 when never set";
  // 0 comes after 7, so a stored 0 has to overwrite the earlier value; INT_MAX and INT_MIN would
  // show narrowing or a lost sign.
  for (int value : {7, 0, -1, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(value);
    msgSend<void>(controller, "setSkipToken:"_sel, value);
    EXPECT_EQ(msgSend<int>(controller, "skipToken"_sel), value);
    EXPECT_EQ(msgSend<int>(controller, "updateToken"_sel), 0) << "the other property stays";
  }
  // The boxed value, under the getter's own address.
  IMP getter = class_getMethodImplementation(cls, "skipToken"_sel);
  // The association key is the getter's implementation address, so two properties stay apart only
  // while their getters have different addresses.
  id box = objc_getAssociatedObject(controller, reinterpret_cast<const void*>(getter));
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(msgSend<const char*>(box, "objCType"_sel), "i");
}

using Player = Host<"TestTokenPlayer">;

TEST(AnIntegerProperty, TellsAValueNeverSetFromAStoredZero) {
  Class cls = ClassBuilder("TestTokenPlayer", "NSObject").build();
  adapters::installSteps({
      Player::intProperty<"skipToken", "setSkipToken:">(),
      Player::intProperty<"updateToken", "setUpdateToken:">(),
  });
  Ref<> player = msgSend<Ref<>>(cls, "new"_sel);
  // The getter returns 0 both for a property never set and for a stored 0. storedInt gives an
  // optional instead, so it can tell the two apart: nullopt here, 0 after the setter has run.
  EXPECT_EQ(Player::storedInt<"skipToken">(player), std::nullopt) << "never set";
  msgSend<void>(player, "setSkipToken:"_sel, 0);
  EXPECT_EQ(Player::storedInt<"skipToken">(player), 0) << "a stored 0 is a value";
  EXPECT_EQ(Player::storedInt<"updateToken">(player), std::nullopt);
}

}  // namespace
