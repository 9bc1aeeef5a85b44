// A received user info read straight into Foundation objects: equal to the
// objects of the dictionary the codec decodes, and nil exactly where the
// codec drops the signal.
#include "notifications/user_info_objects.h"

#include <gtest/gtest.h>

#include <functional>

#include "bus/message_codec.h"
#include "foundation/Foundation.h"
#include "foundation/plist_bridge.h"
#include "tests/unit/bus/local_bus.h"

namespace {

using plist::Value;

// Puts `leaf` inside `levels` arrays of one element each; with 0 levels the leaf comes back as it
// is.
Value nestedArrays(int levels, Value leaf) {
  for (int i = 0; i < levels; ++i) leaf = Value(plist::Array{leaf});
  return leaf;
}

// The full decoder serves as the reference. Each signal is decoded both ways, and the objects read
// from the deferred message must exist exactly when the full decode succeeds, and then be equal to
// its dictionary.
TEST(AReceivedUserInfo, ReadsIntoTheObjectsOfTheDictionaryTheCodecDecodes) {
  bustest::LocalBus local;
  // Each row makes a signal on the local connection, or null.
  using Make = std::function<sd_bus_message*(sd_bus*)>;
  auto body = [](plist::Dict info) {
    // Copies `info` into the lambda, since the row is made in the loop below, long after body()
    // has returned.
    return [info](sd_bus* bus) {
      // What encodeCheckedMessage() makes, unchecked.
      auto m = bus::encodeCheckedMessage(bus, {bus::Kind::Distributed, "n", "o", info});
      // release() passes the reference on to the caller, which must unref it. A failed encoding
      // gives null, which the loop's ASSERT_TRUE(m) reports.
      return m ? m->release() : nullptr;
    };
  };
  // A signal whose arguments sd_bus_message_append() adds.
  auto raw = [](auto append) {
    return [append](sd_bus* bus) {
      sd_bus_message* m = nullptr;
      if (sd_bus_message_new_signal(bus, &m, bus::kObjectPath, bus::kDistributedInterface,
                                    bus::kMember) < 0) {
        return static_cast<sd_bus_message*>(nullptr);
      }
      // sd_bus_message_unref() returns null, so a failed append both frees the half-built signal
      // and yields the null that stands for failure.
      if (append(m) < 0) m = sd_bus_message_unref(m);
      return m;
    };
  };
  struct Case {
    const char* name;
    Make make;
  };
  plist::Data bytes{0, 1, 255};
  const Case kCases[] = {
      {"empty", body({})},
      {"every type",
       body({{"s", Value("Sigur Rós")},
             {"b", Value(true)},
             {"x", Value(int64_t{-7})},
             {"d", Value(0.5)},
             {"data", Value(bytes)},
             {"date", Value(plist::Date{3.0})},
             {"a", Value(plist::Array{Value("x"), Value(plist::Array{}), Value(plist::Dict{})})},
             {"dict", Value(plist::Dict{{"in", Value(plist::Dict{{"deeper", Value(false)}})}})}})},
      {"as deep as the bus carries", body({{"d", nestedArrays(30, Value("x"))}})},
      {"deeper than the bus carries", body({{"d", nestedArrays(31, Value("x"))}})},
      {"an int32 value", raw([](sd_bus_message* m) {
         // After the two strings come the number of dictionary entries (1), the key, the variant's
         // type "i" and its value 5.
         return sd_bus_message_append(m, "ssa{sv}", "n", "o", 1, "k", "i", 5);
       })},
      {"a bad value inside an array", raw([](sd_bus_message* m) {
         // The array has two variants, a good string followed by an int32, so the fault shows only
         // after one element has been read.
         return sd_bus_message_append(m, "ssa{sv}", "n", "o", 1, "k", "av", 2, "s", "ok", "i", 3);
       })},
      {"a bad value in a nested dictionary", raw([](sd_bus_message* m) {
         // Here the outer entry holds a dictionary whose single value has the type "u", so the
         // reader has to pass a failure up from one level down.
         return sd_bus_message_append(m, "ssa{sv}", "n", "o", 1, "k", "a{sv}", 1, "in", "u", 4);
       })},
  };
  // Counts the rejected rows: 31 nested arrays, the int32, the bad array element and the bad
  // nested value make 4. Without the count, two readers that both refused everything would still
  // agree.
  int dropped = 0;
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    sd_bus_message* m = row.make(local.get());
    ASSERT_TRUE(m);
    // A message has to be sealed before its contents can be read back.
    bustest::LocalBus::seal(m);
    std::optional<bus::Message> whole = bus::decodeMessage(m);
    std::optional<bus::Message> deferred = bus::decodeMessageDeferred(m);
    // Required of the malformed rows too: the deferred decode takes the name and the object but
    // leaves the user info unread, so a bad value there cannot fail it yet.
    ASSERT_TRUE(deferred);
    EXPECT_TRUE(deferred->userInfo.empty());
    EXPECT_EQ(deferred->name, "n");
    EXPECT_EQ(deferred->object, "o");
    Ref<NSDictionary> objects = notifications::userInfoObjects(*deferred);
    // Stops the test on a mismatch, because the branch below dereferences `objects` whenever
    // `whole` has a value.
    ASSERT_EQ(objects != nullptr, whole.has_value());
    if (!whole) {
      ++dropped;
    } else {
      Ref<> expected = foundation::fromPlistValue(Value(whole->userInfo));
      EXPECT_TRUE(objects->equals(ns_cast<NSDictionary>(expected))) << NSDescription(objects);
      // Read twice, the same: each observer reads the signal anew.
      Ref<NSDictionary> again = notifications::userInfoObjects(*deferred);
      ASSERT_TRUE(again);
      EXPECT_TRUE(again->equals(objects));
    }
    // Gives back the reference that body() or raw() handed over.
    sd_bus_message_unref(m);
  }
  EXPECT_EQ(dropped, 4) << "the malformed rows are dropped";
}

TEST(AReceivedUserInfo, KeepsTheLastValueOfAKeySentTwice) {
  bustest::LocalBus local;
  sd_bus_message* m = nullptr;
  ASSERT_GE(sd_bus_message_new_signal(local.get(), &m, bus::kObjectPath, bus::kDistributedInterface,
                                      bus::kMember),
            0);
  // The count of 2 announces two entries, both under "k". The wire format can carry such a pair
  // although a dictionary cannot hold it, so the reader has to choose: one entry remains, with
  // "last".
  ASSERT_GE(sd_bus_message_append(m, "ssa{sv}", "n", "", 2, "k", "s", "first", "k", "s", "last"),
            0);
  bustest::LocalBus::seal(m);
  std::optional<bus::Message> deferred = bus::decodeMessageDeferred(m);
  ASSERT_TRUE(deferred);
  Ref<NSDictionary> objects = notifications::userInfoObjects(*deferred);
  ASSERT_TRUE(objects);
  EXPECT_EQ(objects->count(), 1u);
  EXPECT_TRUE(objects->equals(NSDictionary::of({{"k"_ns, "last"_ns}})));
  sd_bus_message_unref(m);
}

}  // namespace
