/*
 * Checks that exceptions raised by message, by the runtime and by NSRaise all reach C++ as
 * ObjCException, and that the name and reason read from it agree with those of the NSException it
 * carries.
 */
#include <gtest/gtest.h>

#include "foundation/Foundation.h"
#include "raises.h"

namespace {

TEST(NSExceptionObjects, CarryNameReasonAndUserInfo) {
  Ref<NSDictionary> info = NSDictionary::of({{"k"_ns, "v"_ns}});
  Ref<NSException> e = msgSend<Ref<NSException>>(
      NSException::cls(), "exceptionWithName:reason:userInfo:"_sel, "ODIPCException"_ns,
      NSString::make("-[ODCenter call:] - no such method"), info);
  ASSERT_TRUE(e);
  EXPECT_EQ(msgSend<Ref<NSString>>(e, "name"_sel)->str(), "ODIPCException");
  EXPECT_EQ(msgSend<Ref<NSString>>(e, "reason"_sel)->str(), "-[ODCenter call:] - no such method");
  EXPECT_EQ(msgSend<Ref<>>(e, "userInfo"_sel).get(), static_cast<id>(info.get()));
  try {
    msgSend(e, "raise"_sel);
    // Reached just if raise comes back, which would otherwise let the test pass without checking
    // the handler.
    FAIL() << "raise returned";
  } catch (const ObjCException& ex) {
    // The exception caught must be the very object that was raised, not a copy.
    EXPECT_EQ(ex.exception(), static_cast<id>(e.get()));
    EXPECT_EQ(ex.name(), "ODIPCException");
    EXPECT_EQ(ex.reason(), "-[ODCenter call:] - no such method");
  }
}

TEST(NSExceptionObjects, RuntimeRaisesCarryAnNSException) {
  Ref<> obj = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  try {
    msgSend(obj, "noSuchMessage"_sel);
    FAIL() << "no exception";
  } catch (const ObjCException& ex) {
    NSException* e = ns_cast<NSException>(ex.exception());
    // ns_cast gives null for an object of another class, so the test stops here before reading its
    // fields.
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->name->equals(NSInvalidArgumentException));
    EXPECT_EQ(e->reason->str(), ex.reason());
    EXPECT_NE(ex.reason().find("noSuchMessage"), std::string::npos);
  }
}

TEST(NSExceptionNames, AreTheUsualStrings) {
  struct Case {
    NSString* name;
    const char* text;
  };
  const Case kCases[] = {
      {NSInvalidArgumentException, "NSInvalidArgumentException"},
      {NSRangeException, "NSRangeException"},
      {NSInternalInconsistencyException, "NSInternalInconsistencyException"},
      {NSGenericException, "NSGenericException"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.text);
    ASSERT_NE(row.name, nullptr);
    EXPECT_EQ(row.name->str(), row.text);
    // NSRaise takes the name as an NSString here and as plain text below; both must arrive
    // unchanged.
    Raised r = raisedBy([&] { NSRaise(row.name, "why"); });
    EXPECT_EQ(r.name, row.text);
    EXPECT_EQ(r.reason, "why");
  }
  Raised r = raisedBy([] { NSRaise("Custom", "because"); });
  EXPECT_EQ(r.name, "Custom");
}

}  // namespace
