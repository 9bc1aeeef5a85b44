// A Foundation user info on its way to the bus: checked in one walk with the
// verdicts of foundation::toPlistValue() and bus::checkCarriable(), and written into
// the signal as the dictionary it equals would be.
#include "notifications/user_info_source.h"

#include <gtest/gtest.h>

#include <climits>

#include "bus/message_check.h"
#include "bus/message_codec.h"
#include "foundation/Foundation.h"
#include "foundation/plist_bridge.h"
#include "tests/unit/bus/local_bus.h"

namespace {

// Wraps `leaf` in `levels` arrays. Each assignment drops this function's reference to the inner
// object only once the new array around it exists.
Ref<> nestedArrays(int levels, Ref<> leaf) {
  for (int i = 0; i < levels; ++i) leaf = NSArray::of({leaf.get()});
  return leaf;
}

// The user infos both checks and the encoding are compared on.
struct Case {
  const char* name;
  Ref<> userInfo;
};

// The rows carry no expected verdict; the tests get it from the plist conversion and the checks on
// its result. One row puts an object after an array nested 40 deep: it must count as no property
// list, so a walk that stopped at the excess depth would report the wrong reason.
std::vector<Case> cases() {
  // A bare NSObject, which has no property list form.
  Ref<> plain = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  Ref<NSNumber> one = NSNumber::withLongLong(1);
  uint8_t bytes[] = {0, 1, 0xFF};
  std::vector<Case> out = {
      {"empty", NSDictionary::of({})},
      {"every type",
       NSDictionary::of(
           {{"s"_ns, "Sigur Rós – ☃"_ns},
            {"yes"_ns, NSNumber::withBool(true)},
            {"no"_ns, NSNumber::withBool(false)},
            {"min"_ns, NSNumber::withLongLong(INT64_MIN).get()},
            {"umax"_ns, NSNumber::withUnsignedLongLong(uint64_t{INT64_MAX}).get()},
            {"real"_ns, NSNumber::withDouble(-2.5).get()},
            {"data"_ns, NSData::make(bytes, sizeof bytes).get()},
            {"date"_ns, NSDate::withTimeIntervalSinceReferenceDate(1.25).get()},
            {"array"_ns, NSArray::of({"a"_ns, one.get(), NSArray::of({}).get()}).get()},
            {"dict"_ns, NSDictionary::of({{"in"_ns, NSDictionary::of({}).get()}}).get()}})},
      {"an unsigned number past INT64_MAX",
       NSDictionary::of({{"u"_ns, NSNumber::withUnsignedLongLong(UINT64_MAX).get()}})},
      {"an object", NSDictionary::of({{"o"_ns, plain.get()}})},
      {"an object deep inside", NSDictionary::of({{"a"_ns, NSArray::of({"ok"_ns, plain.get()})}})},
      {"a number as a key", NSDictionary::of({{one.get(), "v"_ns}})},
      {"a NUL byte in a string",
       NSDictionary::of({{"k"_ns, NSString::make(std::string("a\0b", 3)).get()}})},
      {"a NUL byte in a key", NSDictionary::of({{NSString::make(std::string("a\0b", 3)), one}})},
      {"as deep as the bus carries", NSDictionary::of({{"d"_ns, nestedArrays(30, "x"_ns)}})},
      {"deeper than the bus carries", NSDictionary::of({{"d"_ns, nestedArrays(31, "x"_ns)}})},
      {"a date as deep as the bus carries",
       NSDictionary::of(
           {{"d"_ns, nestedArrays(30, NSDate::withTimeIntervalSinceReferenceDate(0))}})},
      {"too deep and an object further on",
       NSDictionary::of({{"a"_ns, nestedArrays(40, "x"_ns)}, {"b"_ns, plain.get()}})},
      {"not a dictionary", NSArray::of({"x"_ns})},
  };
  return out;
}

// Compares two routes to a verdict: converting to a plist dictionary and checking that, against
// the single walk of checkUserInfo(). They must agree on success and also on the error.
TEST(AUserInfoSource, IsCheckedAsTheDictionaryItEqualsWouldBe) {
  for (const Case& row : cases()) {
    SCOPED_TRACE(row.name);
    std::optional<plist::Value> v = foundation::toPlistValue(row.userInfo);
    // Null in two cases: the conversion failed, or it gave something other than a dictionary. The
    // row with a bare array is the second case, and checkUserInfo() must deny both.
    const plist::Dict* dict = v ? v->get<plist::Dict>() : nullptr;
    notifications::UserInfoCheck check = notifications::checkUserInfo(row.userInfo);
    ASSERT_EQ(check.propertyList, dict != nullptr);
    // Without a dictionary there is no message to build, so the remaining results are not
    // compared.
    if (!dict) continue;
    bus::Message m{bus::Kind::Distributed, "n", "", *dict};
    platform::Result<void> expected = bus::checkCarriable(m);
    // The direct route comes in two parts: the message is checked with the byte count the walk
    // found, and if that passes, the walk's own verdict decides. An error from the first part
    // therefore takes precedence over one from the second.
    platform::Result<void> got = bus::checkCarriableBeside(m, check.bytes);
    if (got) got = check.carriable;
    ASSERT_EQ(got.ok(), expected.ok());
    if (!got) {
      EXPECT_EQ(got.error(), expected.error());
    }
  }
}

TEST(AUserInfoSource, ThatHoldsItselfIsNoPropertyList) {
  Ref<NSMutableArray> loop = NSMutableArray::make();
  // The array becomes its own element, so following its elements never reaches a leaf. The check
  // has to end by itself and answer false. The array also owns a reference to itself, which would
  // keep it alive after the test.
  loop->items.push_back(Ref<>(loop.get()));
  Ref<NSDictionary> info = NSDictionary::of({{"a"_ns, loop.get()}});
  EXPECT_FALSE(notifications::checkUserInfo(info).propertyList);
  loop->items.clear();  // breaks the cycle
}

// Sends each acceptable row through a real encode and decode, then compares what arrives with the
// dictionary that toPlistValue() makes of the same objects.
TEST(AUserInfoSource, ArrivesAsTheDictionaryItEquals) {
  bustest::LocalBus local;
  for (const Case& row : cases()) {
    SCOPED_TRACE(row.name);
    notifications::UserInfoCheck check = notifications::checkUserInfo(row.userInfo);
    // Rejected rows must not go further: encodeCheckedMessage() expects its input to have been
    // checked, and the cast below needs a dictionary.
    if (!check.propertyList || !check.carriable) continue;
    std::optional<plist::Value> v = foundation::toPlistValue(row.userInfo);
    notifications::FoundationUserInfo source(ns_cast<NSDictionary>(row.userInfo));
    // The message's own dictionary stays empty, so any entry that arrives can have come only from
    // the source.
    bus::Message sent{bus::Kind::Distributed, "n", "o", {}};
    // The message holds a plain pointer, so `source` has to outlive it; being declared earlier, it
    // is destroyed later.
    sent.userInfoSource = &source;
    EXPECT_FALSE(bus::checkCarriable(sent))
        << "a source is checked by its maker, not by checkCarriable()";
    auto m = bus::encodeCheckedMessage(local.get(), sent);
    ASSERT_TRUE(m);
    // get() lends the signal while `m` keeps owning it, so no unref is needed here.
    bustest::LocalBus::seal(m->get());
    std::optional<bus::Message> got = bus::decodeMessage(m->get());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name, "n");
    EXPECT_EQ(got->object, "o");
    EXPECT_EQ(got->userInfo, *v->get<plist::Dict>());
    // The source's direct conversion must match as well, so both ways of reading it agree with the
    // same dictionary.
    EXPECT_EQ(source.toDict(), *v->get<plist::Dict>());
  }
}

}  // namespace
