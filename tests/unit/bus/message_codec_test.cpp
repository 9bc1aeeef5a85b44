// Bus messages to D-Bus signals and back: every property-list type arrives
// exactly, the wire types are the agreed ones, and whatever else arrives is
// dropped.
#include "bus/message_codec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "tests/unit/bus/local_bus.h"

namespace {

using bus::Kind;
using bus::Message;
using plist::Value;

// A value nested in `levels` arrays (or dictionaries).
Value nestedArrays(int levels, Value leaf) {
  // Each pass wraps the previous result, so the leaf ends up innermost: two levels around x give
  // [[x]], and zero levels give the leaf itself.
  for (int i = 0; i < levels; ++i) leaf = Value(plist::Array{leaf});
  return leaf;
}
// A dictionary level takes three container levels on the wire (array, entry, variant) where an
// array level takes two (array, variant), so the tests below reach the depth limit with fewer
// dictionaries than arrays.
Value nestedDicts(int levels, Value leaf) {
  for (int i = 0; i < levels; ++i) leaf = Value(plist::Dict{{"k", leaf}});
  return leaf;
}

// A signal made by hand, let go with the test.
struct Signal {
  // Stays null until sd-bus fills it in through &m. Unreferencing null does nothing, so a test may
  // return early when making the message fails.
  sd_bus_message* m = nullptr;
  ~Signal() { sd_bus_message_unref(m); }
};

// GoogleTest builds a new fixture for each test, so each has its own connection. Messages made in
// a test body are released before the fixture, and with it the connection, is destroyed.
class AMessageCodec : public ::testing::Test {
 protected:
  // Encodes, seals and decodes the message.
  std::optional<Message> roundTrip(const Message& sent) {
    auto s = bus::encodeMessage(bus_.get(), sent);
    // An EXPECT and an explicit return stand here because ASSERT macros work only in functions
    // that return void. The nullopt then also fails the caller's comparison with the sent message.
    EXPECT_TRUE(s) << (s ? "" : s.error().reason);
    if (!s) return std::nullopt;
    // sd-bus refuses to read a message that is not sealed, and sealing also puts the read position
    // back at the start, where decoding has to begin.
    bustest::LocalBus::seal(s->get());
    return bus::decodeMessage(s->get());
  }
  bustest::LocalBus bus_;
};

// Compares the decoded message with the sent one as a whole, so a changed kind, name, object, key,
// value or value type fails the row.
TEST_F(AMessageCodec, CarriesEveryPropertyListTypeExactly) {
  plist::Data allBytes;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop. The
  // result holds the 256 byte values in order, zero included.
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<uint8_t>(i));
  struct Case {
    const char* name;
    Message message;
  };
  // The depth rows sit right at the limit of 64 container levels. The user info takes three
  // (array, entry, variant). Thirty arrays add 60, which makes 63, and the struct that carries the
  // date is the 64th. Twenty dictionaries also add 60 and end at 63, as a string leaf opens no
  // container. The reals and the date are compared with ==, so their doubles must survive without
  // rounding.
  const Case kCases[] = {
      // scalars
      {"string", {Kind::Distributed, "n", "", {{"k", Value("title")}}}},
      {"empty string", {Kind::Distributed, "n", "", {{"k", Value("")}}}},
      {"non-ASCII string", {Kind::Distributed, "n", "", {{"k", Value("Sigur Rós – ☃ 🎵")}}}},
      {"true", {Kind::Distributed, "n", "", {{"k", Value(true)}}}},
      {"false", {Kind::Distributed, "n", "", {{"k", Value(false)}}}},
      {"integer", {Kind::Distributed, "n", "", {{"k", Value(int64_t{42})}}}},
      {"integer extremes",
       {Kind::Distributed,
        "n",
        "",
        {{"min", Value(INT64_MIN)}, {"max", Value(INT64_MAX)}, {"zero", Value(int64_t{0})}}}},
      {"real", {Kind::Distributed, "n", "", {{"k", Value(-1.5e-300)}}}},
      {"integral real stays real", {Kind::Distributed, "n", "", {{"k", Value(3.0)}}}},
      {"data", {Kind::Distributed, "n", "", {{"k", Value(allBytes)}}}},
      {"empty data", {Kind::Distributed, "n", "", {{"k", Value(plist::Data{})}}}},
      {"large data", {Kind::Distributed, "n", "", {{"k", Value(plist::Data(300000, 0xAB))}}}},
      {"date", {Kind::Distributed, "n", "", {{"k", Value(plist::Date{-978307200.25})}}}},
      // containers
      {"empty user info", {Kind::Distributed, "n", "", {}}},
      {"empty array", {Kind::Distributed, "n", "", {{"k", Value(plist::Array{})}}}},
      {"empty dictionary", {Kind::Distributed, "n", "", {{"k", Value(plist::Dict{})}}}},
      {"mixed array",
       {Kind::Distributed,
        "n",
        "",
        {{"k", Value(plist::Array{Value("s"), Value(true), Value(int64_t{1}), Value(1.0),
                                  Value(plist::Data{1}), Value(plist::Date{2}),
                                  Value(plist::Array{}), Value(plist::Dict{})})}}}},
      {"nested dictionaries",
       {Kind::Distributed,
        "n",
        "",
        {{"metadata", Value(plist::Dict{{"title", Value("a")},
                                        {"inner", Value(plist::Dict{{"x", Value(false)}})}})}}}},
      {"deepest arrays the bus takes",
       {Kind::Distributed, "n", "", {{"k", nestedArrays(30, Value(plist::Date{1}))}}}},
      {"deepest dictionaries the bus takes",
       {Kind::Distributed, "n", "", {{"k", nestedDicts(20, Value("x"))}}}},
      // names and objects
      {"object", {Kind::Distributed, "n", "sender", {}}},
      {"IPC-like name", {Kind::Distributed, "ODCenter-a.b-sel:-reply-1234", "", {}}},
      {"empty name", {Kind::Distributed, "", "", {}}},
      {"Darwin", {Kind::Darwin, "se.quillstone.ondeck/skipNext/com.app", "", {}}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // The optional on the left equals the message only if it holds a value, so a message dropped
    // by the decoder fails here too.
    EXPECT_EQ(roundTrip(row.message), row.message);
  }
}

// Reads the encoded message with sd-bus calls instead of the decoder. A round trip would still
// pass if encoder and decoder changed a type together; this test would not.
TEST_F(AMessageCodec, UsesTheAgreedSignalAndWireTypes) {
  struct Case {
    const char* name;
    Value value;
    const char* wireType;  // what the variant holds
  };
  const Case kCases[] = {
      {"string", Value("s"), "s"},
      {"boolean", Value(true), "b"},
      {"integer", Value(int64_t{1}), "x"},
      {"real", Value(1.0), "d"},
      {"data", Value(plist::Data{1}), "ay"},
      {"date", Value(plist::Date{1}), "(d)"},
      {"array", Value(plist::Array{}), "av"},
      {"dictionary", Value(plist::Dict{}), "a{sv}"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    auto made = bus::encodeMessage(bus_.get(), {Kind::Distributed, "n", "o", {{"k", row.value}}});
    // Stops the test on failure, since the next line takes the message out of the result.
    ASSERT_TRUE(made);
    sd_bus_message* m = made->get();
    bustest::LocalBus::seal(m);
    EXPECT_STREQ(sd_bus_message_get_path(m), "/platform/notifications");
    EXPECT_STREQ(sd_bus_message_get_interface(m), "platform.DistributedNotification");
    EXPECT_STREQ(sd_bus_message_get_member(m), "Posted");
    uint8_t type = 0;
    sd_bus_message_get_type(m, &type);
    EXPECT_EQ(type, SD_BUS_MESSAGE_SIGNAL);
    // The 1 asks for the signature of the whole message, whatever container the read position is
    // in.
    EXPECT_STREQ(sd_bus_message_get_signature(m, 1), "ssa{sv}");
    const char* name = nullptr;
    const char* object = nullptr;
    // Reading moves forward through the message, so the calls from here on must follow the order
    // of the signature: both strings, then the dictionary, its entry, the key and the variant. The
    // strings read belong to the message and last as long as it does.
    ASSERT_GE(sd_bus_message_read(m, "ss", &name, &object), 0);
    EXPECT_STREQ(name, "n");
    EXPECT_STREQ(object, "o");
    // Entering a container returns 0 when there is nothing left to enter, so only a result above 0
    // shows that the user info has an entry.
    ASSERT_GT(sd_bus_message_enter_container(m, 'a', "{sv}"), 0);
    ASSERT_GT(sd_bus_message_enter_container(m, 'e', "sv"), 0);
    const char* key = nullptr;
    ASSERT_GT(sd_bus_message_read_basic(m, 's', &key), 0);
    char t = 0;
    const char* contents = nullptr;
    // Peeking leaves the read position alone. For a variant it reports 'v' as the type and the
    // signature of the held value as the contents, for example "(d)" for a date.
    ASSERT_GT(sd_bus_message_peek_type(m, &t, &contents), 0);
    EXPECT_EQ(t, 'v');
    EXPECT_STREQ(contents, row.wireType);
  }
  // A Darwin message puts just its name on the wire, so the signature is a single string with no
  // object or user info.
  auto d = bus::encodeMessage(bus_.get(), {Kind::Darwin, "x", "", {}});
  ASSERT_TRUE(d);
  bustest::LocalBus::seal(d->get());
  EXPECT_STREQ(sd_bus_message_get_interface(d->get()), "platform.DarwinNotification");
  EXPECT_STREQ(sd_bus_message_get_signature(d->get(), 1), "s");
}

// Checks both ways to the same answer: the separate check says no, and encodeMessage fails with a
// reason instead of giving back a message.
TEST_F(AMessageCodec, RefusesWhatTheBusCannotCarry) {
  struct Case {
    const char* name;
    Message message;
  };
  // Strings with a NUL are given their length, as the literal would otherwise end at it:
  // "se.quill" is eight bytes, the NUL is the ninth and "stone" makes 14. Among the UTF-8 rows,
  // \xc0\xaf is a two-byte form of '/', \xed\xa0\x80 encodes the surrogate U+D800, and \xe2\x82
  // begins a three-byte character that lacks its last byte. For depth, 31 arrays put a variant at
  // level 3 + 2 * 31 = 65 and 21 dictionaries at 3 + 3 * 21 = 66, both past 64.
  const Case kCases[] = {
      {"NUL in the name", {Kind::Darwin, std::string("a\0b", 3), "", {}}},
      {"NUL after eight bytes", {Kind::Darwin, std::string("se.quill\0stone", 14), "", {}}},
      {"invalid UTF-8 after eight bytes", {Kind::Distributed, "se.quillstone\xff", "", {}}},
      {"NUL in a value", {Kind::Distributed, "n", "", {{"k", Value(std::string("\0", 1))}}}},
      {"invalid UTF-8 in a key", {Kind::Distributed, "n", "", {{"\x80", Value(true)}}}},
      {"overlong UTF-8", {Kind::Distributed, "n", "\xc0\xaf", {}}},
      {"UTF-16 surrogate", {Kind::Distributed, "n", "", {{"k", Value("\xed\xa0\x80")}}}},
      {"truncated UTF-8", {Kind::Distributed, "n\xe2\x82", "", {}}},
      {"one array too deep",
       {Kind::Distributed, "n", "", {{"k", nestedArrays(31, Value(plist::Date{1}))}}}},
      {"one dictionary too deep",
       {Kind::Distributed, "n", "", {{"k", nestedDicts(21, Value("x"))}}}},
      {"far too deep", {Kind::Distributed, "n", "", {{"k", nestedArrays(500, Value("x"))}}}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(bus::checkCarriable(row.message));
    auto s = bus::encodeMessage(bus_.get(), row.message);
    // Must hold before error() is used, which has a meaning only for a failed result.
    ASSERT_FALSE(s);
    // The code is a positive errno value, unlike the negative ones that sd-bus functions return.
    EXPECT_EQ(s.error().code, EINVAL);
    EXPECT_FALSE(s.error().reason.empty());
  }
}

// The last guard before the wire: a string the check would have refused is
// not written even when the check was skipped, as the daemon would drop the
// connection that sent it.
TEST_F(AMessageCodec, WritesNoStringTheBusCannotCarryEvenUnchecked) {
  const std::string kBad[] = {std::string("a\0b", 3), "se.quillstone\xff", "\xc0\xaf",
                              "\xed\xa0\x80", "n\xe2\x82"};
  for (const std::string& bad : kBad) {
    // PrintToString escapes the NUL and the invalid bytes, so the trace stays readable in the test
    // log.
    SCOPED_TRACE(testing::PrintToString(bad));
    // Puts the bad string in each place that carries text: the Darwin name, the object, a user
    // info key and a string value. Guarding just some of these would fail here.
    for (const Message& message :
         {Message{Kind::Darwin, bad, "", {}}, Message{Kind::Distributed, "n", bad, {}},
          Message{Kind::Distributed, "n", "", {{bad, Value(true)}}},
          Message{Kind::Distributed, "n", "", {{"k", Value(bad)}}}}) {
      auto s = bus::encodeCheckedMessage(bus_.get(), message);
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().code, EINVAL);
    }
  }
}

// Builds a signal by hand, as a foreign sender might.
using Builder = std::function<int(sd_bus_message*)>;

// Each message is built and sealed without error, so sd-bus accepts it as a valid D-Bus message
// and the refusal has to come from decodeMessage.
TEST_F(AMessageCodec, DropsMalformedAndForeignMessages) {
  struct Case {
    const char* name;
    const char* interface;
    const char* member;
    Builder build;
    bool decodes;  // only the control rows do
  };
  constexpr const char* kDist = "platform.DistributedNotification";
  constexpr const char* kDarwin = "platform.DarwinNotification";
  // Makes a builder for a distributed message whose user info has one entry, "k". The type is the
  // signature of the variant and args are what sd-bus reads for it: oneValue("as", 1, "x") appends
  // an array of one string, the 1 being its length.
  auto oneValue = [](const char* type, auto... args) {
    // Captures by copy because the builder runs later, from the table, when the parameters of
    // oneValue are gone.
    return [=](sd_bus_message* m) {
      std::string fmt = std::string("ssa{sv}");
      return sd_bus_message_append(m, fmt.c_str(), "n", "", 1, "k", type, args...);
    };
  };
  // The control rows show that the builders themselves work, so a false row is dropped for the one
  // thing it changes. The 64-bit values are spelled int64_t or uint64_t because sd-bus reads them
  // from variable arguments at that width, and a plain int would not match. In the rows with a bad
  // value deep inside, one unmapped value drops the whole message: the array in "av" has a good
  // string first and is still not delivered in part.
  const Case kCases[] = {
      // control rows: well-formed messages decode
      {"well-formed distributed", kDist, "Posted", oneValue("s", "v"), true},
      {"well-formed Darwin", kDarwin, "Posted",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "n"); }, true},
      // wrong signatures
      {"no arguments", kDist, "Posted", [](sd_bus_message*) { return 0; }, false},
      {"name and object only", kDist, "Posted",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", "n", ""); }, false},
      {"missing object", kDist, "Posted",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "sa{sv}", "n", 0); }, false},
      {"extra argument", kDist, "Posted",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "ssa{sv}s", "n", "", 0, "x"); },
       false},
      {"string dictionary", kDist, "Posted",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "ssa{ss}", "n", "", 1, "k", "v"); },
       false},
      {"integer name", kDist, "Posted",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "isa{sv}", 1, "", 0); }, false},
      {"Darwin with two strings", kDarwin, "Posted",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", "n", "x"); }, false},
      {"Darwin with an integer", kDarwin, "Posted",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 5); }, false},
      {"Darwin with a user info", kDarwin, "Posted",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "ssa{sv}", "n", "", 0); }, false},
      // values outside the mapping
      {"int32 value", kDist, "Posted", oneValue("i", 5), false},
      {"uint32 value", kDist, "Posted", oneValue("u", 5u), false},
      {"byte value", kDist, "Posted", oneValue("y", uint8_t{5}), false},
      {"int16 value", kDist, "Posted", oneValue("n", int16_t{5}), false},
      {"uint64 value", kDist, "Posted", oneValue("t", uint64_t{5}), false},
      {"object path value", kDist, "Posted", oneValue("o", "/a/b"), false},
      {"signature value", kDist, "Posted", oneValue("g", "s"), false},
      {"string array value", kDist, "Posted", oneValue("as", 1, "x"), false},
      {"string dictionary value", kDist, "Posted", oneValue("a{ss}", 1, "a", "b"), false},
      {"integer-keyed dictionary value", kDist, "Posted",
       oneValue("a{xv}", 1, int64_t{1}, "s", "b"), false},
      {"two-real struct value", kDist, "Posted", oneValue("(dd)", 1.0, 2.0), false},
      {"string struct value", kDist, "Posted", oneValue("(s)", "x"), false},
      {"variant in a variant", kDist, "Posted", oneValue("v", "s", "x"), false},
      {"bad value deep in an array", kDist, "Posted", oneValue("av", 2, "s", "fine", "i", 3),
       false},
      {"bad value deep in a dictionary", kDist, "Posted", oneValue("a{sv}", 1, "k", "u", 1u),
       false},
      // foreign signals
      {"other interface", "org.example.Other", "Posted", oneValue("s", "v"), false},
      {"other member", kDist, "Changed", oneValue("s", "v"), false},
      {"Darwin member elsewhere", kDarwin, "Removed",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "n"); }, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // Declared inside the loop so that each row starts with a null pointer and its message is
    // released before the next.
    Signal s;
    ASSERT_GE(sd_bus_message_new_signal(bus_.get(), &s.m, "/platform/notifications", row.interface,
                                        row.member),
              0);
    // Appending nothing gives 0, which is a success here; sd-bus reports errors as negative
    // values.
    ASSERT_GE(row.build(s.m), 0);
    bustest::LocalBus::seal(s.m);
    EXPECT_EQ(bus::decodeMessage(s.m).has_value(), row.decodes);
  }
}

// Path, interface, member and signature are those of a Darwin signal that decodes, so the message
// type alone must make the decoder refuse it.
TEST_F(AMessageCodec, DropsAMethodCallThatLooksLikeASignal) {
  Signal s;
  // "a.b" is the destination that a method call is addressed to; nothing is sent, so no such name
  // has to exist.
  ASSERT_GE(sd_bus_message_new_method_call(bus_.get(), &s.m, "a.b", "/platform/notifications",
                                           "platform.DarwinNotification", "Posted"),
            0);
  ASSERT_GE(sd_bus_message_append(s.m, "s", "n"), 0);
  bustest::LocalBus::seal(s.m);
  EXPECT_FALSE(bus::decodeMessage(s.m).has_value());
}

// The decoder has to keep the limit by itself, as a message from another sender has not been
// through this encoder.
TEST_F(AMessageCodec, DropsNestingDeeperThanTheBusCarries) {
  // Built by hand past the limit that the encoder keeps to: 31 arrays put
  // the innermost variant at level 65.
  struct Case {
    const char* name;
    int arrays;  // levels of av around the leaf
    bool decodes;
  };
  // With 30 arrays the innermost variant is at level 3 + 2 * 30 = 63. Each array adds two levels,
  // so no row can land on 64 with a string leaf, and one more array goes straight past it.
  const Case kCases[] = {
      {"at the limit", 30, true},
      {"one past the limit", 31, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    Signal s;
    ASSERT_GE(sd_bus_message_new_signal(bus_.get(), &s.m, "/platform/notifications",
                                        "platform.DistributedNotification", "Posted"),
              0);
    ASSERT_GE(sd_bus_message_append(s.m, "ss", "n", ""), 0);
    // These two containers stay open around the whole value and are closed last, after the loop
    // that closes the nested ones.
    ASSERT_GE(sd_bus_message_open_container(s.m, 'a', "{sv}"), 0);
    ASSERT_GE(sd_bus_message_open_container(s.m, 'e', "sv"), 0);
    ASSERT_GE(sd_bus_message_append_basic(s.m, 's', "k"), 0);
    for (int i = 0; i < row.arrays; ++i) {
      // Each pass opens a variant that holds an array of variants, then that array. The variant of
      // the next pass becomes the array's single element.
      ASSERT_GE(sd_bus_message_open_container(s.m, 'v', "av"), 0);
      ASSERT_GE(sd_bus_message_open_container(s.m, 'a', "v"), 0);
    }
    // The innermost array also needs a variant as its element, so the leaf is appended as one that
    // holds a string.
    ASSERT_GE(sd_bus_message_append(s.m, "v", "s", "leaf"), 0);
    for (int i = 0; i < row.arrays; ++i) {
      // Containers close from the inside out, so the first call ends the array and the second the
      // variant around it.
      ASSERT_GE(sd_bus_message_close_container(s.m), 0);
      ASSERT_GE(sd_bus_message_close_container(s.m), 0);
    }
    // Ends the dictionary entry, then the user info array. Sealing fails while a container is
    // open, so opens and closes must match: 62 of each for 30 arrays.
    ASSERT_GE(sd_bus_message_close_container(s.m), 0);
    ASSERT_GE(sd_bus_message_close_container(s.m), 0);
    bustest::LocalBus::seal(s.m);
    EXPECT_EQ(bus::decodeMessage(s.m).has_value(), row.decodes);
  }
}

// Compares the rule as exact text, so the order of its keys counts as well. The name is the first
// argument of both kinds of signal, which is why arg0 can select it.
TEST(AMatchRule, NamesInterfaceMemberAndFirstArgument) {
  struct Case {
    const char* name;
    Kind kind;
    // nullopt stands for all names and leaves arg0 out of the rule.
    std::optional<std::string> observed;
    const char* rule;
  };
  // A backslash does not escape inside the quotes of a match rule. A quote in a name therefore
  // closes the quoted part, adds \' outside it and opens a new one: it's becomes 'it'\''s', with
  // the backslash doubled in the C++ literal. A name that starts with a quote leaves an empty
  // quoted part in front. Commas and colons need no escape, as the quotes keep a comma from ending
  // the arg0 term.
  const Case kCases[] = {
      {"one distributed name", Kind::Distributed, "a.b",
       "type='signal',interface='platform.DistributedNotification',member='Posted',arg0='a.b'"},
      {"every distributed name", Kind::Distributed, std::nullopt,
       "type='signal',interface='platform.DistributedNotification',member='Posted'"},
      {"one Darwin name", Kind::Darwin, "x/skipNext/y",
       "type='signal',interface='platform.DarwinNotification',member='Posted',arg0='x/skipNext/y'"},
      {"every Darwin name", Kind::Darwin, std::nullopt,
       "type='signal',interface='platform.DarwinNotification',member='Posted'"},
      {"a quote in the name", Kind::Darwin, "it's",
       "type='signal',interface='platform.DarwinNotification',member='Posted',arg0='it'\\''s'"},
      {"quotes at both ends", Kind::Darwin, "'a'",
       "type='signal',interface='platform.DarwinNotification',member='Posted',arg0=''\\''a'\\'''"},
      {"commas and colons", Kind::Distributed, "ODCenter-a-b:c:-reply-1,2",
       "type='signal',interface='platform.DistributedNotification',member='Posted',arg0='ODCenter-"
       "a-b:c:-reply-1,2'"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(bus::matchRule(row.kind, row.observed), row.rule);
  }
}

}  // namespace
