/*
 * Checks how NSString behaves, mainly by sending it messages as a caller would and in places by
 * calling its C++ methods directly to see that both agree. The tests cover reading booleans and
 * numbers from text, length in UTF-16 units, handling of invalid UTF-8, raised exceptions,
 * equality and hashing, and lookups between names and selectors or classes. Most are tables whose
 * row name is traced on failure. Expected exceptions are caught by raisedBy, which turns them into
 * plain strings to compare.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "foundation/Foundation.h"
#include "raises.h"

namespace {

// Uses the unchecked maker, which always gives a string for the texts here; the checked makers
// have their own test below.
Ref<NSString> S(const char* s) {
  return NSString::make(s);
}
// A C string argument of a message (a literal would pass as an array).
const char* C(const char* s) {
  return s;
}

TEST(NSStringBoolValue, FollowsThePlatformRules) {
  struct Case {
    const char* name;  // row label
    const char* text;  // the string
    bool expected;     // what boolValue answers
  };
  // The rows trace one scan: spaces, then a sign, then zeroes are skipped, and a digit from 1 to 9
  // must follow. "+0009" reaches the 9 and is yes, while "0ab" reaches a letter and is no. The yes
  // letters do not count after a sign, so "-Y" is no.
  const Case kCases[] = {
      // Letters that mean yes, whatever follows.
      {"YES", "YES", true},
      {"yes", "yes", true},
      {"true", "true", true},
      {"T", "T", true},
      {"y", "y", true},
      // A first nonzero digit, after spaces, a sign and zeroes.
      {"1", "1", true},
      {"9x", "9x", true},
      {"leading space", " 1", true},
      {"leading tab and newline", "\t\n7", true},
      {"minus zero one", "-01", true},
      {"plus zeroes nine", "+0009", true},
      // Everything else is no.
      {"NO", "NO", false},
      {"false", "false", false},
      {"0", "0", false},
      {"000", "000", false},
      {"0ab", "0ab", false},
      {"abc", "abc", false},
      {"empty", "", false},
      {"N", "N", false},
      {"sign only", "-", false},
      {"sign then letter", "-Y", false},
      {"spaces only", "   ", false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSString> s = S(row.text);
    EXPECT_EQ(msgSend<BOOL>(s, "boolValue"_sel), row.expected);
    // The direct method has to give the same answer as the message.
    EXPECT_EQ(s->boolValue(), row.expected);
  }
}

TEST(NSStringNumbers, ReadLeadingDecimalTextAndSaturate) {
  struct Case {
    const char* name;
    const char* text;
    int intValue;
    long long longLongValue;
  };
  // Each width saturates on its own: 3000000000 is above INT_MAX (2147483647), so intValue clamps
  // while longLongValue keeps the full number. The last row is LLONG_MIN itself, which must be
  // read exactly; its magnitude is one more than LLONG_MAX, so code that gathers a positive number
  // first and negates it later would overflow.
  const Case kCases[] = {
      {"plain", "42", 42, 42},
      {"spaces and sign", "  -17abc", -17, -17},
      {"plus", "+5", 5, 5},
      {"no digits", "abc", 0, 0},
      {"empty", "", 0, 0},
      {"above int", "3000000000", INT_MAX, 3000000000LL},
      {"below int", "-3000000000", INT_MIN, -3000000000LL},
      {"above long long", "99999999999999999999999", INT_MAX, LLONG_MAX},
      {"below long long", "-99999999999999999999999", INT_MIN, LLONG_MIN},
      {"long long min exactly", "-9223372036854775808", INT_MIN, LLONG_MIN},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSString> s = S(row.text);
    EXPECT_EQ(msgSend<int>(s, "intValue"_sel), row.intValue);
    EXPECT_EQ(msgSend<long long>(s, "longLongValue"_sel), row.longLongValue);
    // Compared with the long long column, so this expects long to be 64 bits wide; the row with
    // 3000000000 would not fit in a narrower one.
    EXPECT_EQ(msgSend<long>(s, "integerValue"_sel), row.longLongValue);
  }
}

TEST(NSStringNumbers, DoubleValueReadsDecimalText) {
  struct Case {
    const char* name;
    const char* text;
    double expected;
  };
  // Leading space and trailing text are ignored, so " 2.5kg" is 2.5. The word "nan" must give 0,
  // although the C function strtod would accept it as a number.
  const Case kCases[] = {
      {"integer", "3", 3.0},        {"fraction", " 2.5kg", 2.5}, {"negative", "-0.25", -0.25},
      {"exponent", "1e3", 1000.0},  {"leading dot", ".5", 0.5},  {"no number", "x1", 0.0},
      {"nan spelling", "nan", 0.0}, {"plus", "+7.5", 7.5},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_DOUBLE_EQ(msgSend<double>(S(row.text), "doubleValue"_sel), row.expected);
  }
}

TEST(NSStringLength, CountsUtf16Units) {
  struct Case {
    const char* name;
    const char* text;
    NSUInteger length;
  };
  // Characters up to U+FFFF count as one unit and those above as two. The later rows put a
  // multi-byte character where counting by blocks could go wrong: the two bytes of é lie on either
  // side of the first eight-byte boundary, giving 7 + 1 + 10 = 18, and the emoji follows two full
  // blocks, giving 16 + 2 + 3 = 21.
  const Case kCases[] = {
      {"empty", "", 0},
      {"ascii", "Blue", 4},
      {"two-byte", "caf\xC3\xA9", 4},  // café
      {"three-byte",
       "\xE2\x82\xAC"
       "5",
       2},                                             // €5
      {"four-byte is a pair", "\xF0\x9F\x8E\xB5", 2},  // a musical note emoji
      // Longer text is counted eight bytes at a time while it is ASCII.
      {"long ascii", "ODCenter-se.quillstone.ondeck-reply", 35},
      {"two-byte across eight bytes",
       "1234567\xC3\xA9"
       "89abcdefgh",
       18},
      {"four-byte after sixteen",
       "0123456789abcdef\xF0\x9F\x8E\xB5"
       "xyz",
       21},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgSend<NSUInteger>(S(row.text), "length"_sel), row.length);
  }
}

TEST(NSStringUtf8, InvalidTextIsRefusedByTheCheckedMakers) {
  // In order: a byte that never occurs in UTF-8, a lead byte with nothing after it, an overlong
  // form of NUL, an encoded surrogate (U+D800) and a code point above U+10FFFF. The second group
  // repeats such errors at offsets 8, 7 and 15, just after or at the end of an eight-byte block of
  // ASCII.
  const char* kInvalid[] = {"\xFF", "ab\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            // after and across words of ASCII
                            "12345678\xFF", "1234567\xC3", "12345678abcdefg\xED\xA0\x80z"};
  Class cls = NSString::cls();
  for (const char* bad : kInvalid) {
    SCOPED_TRACE(testing::PrintToString(std::string(bad)));
    EXPECT_FALSE(msgSend<Ref<NSString>>(cls, "stringWithUTF8String:"_sel, bad));
    EXPECT_FALSE(NSString::makeChecked(bad));
    // The unchecked maker keeps the valid part and marks the rest.
    Ref<NSString> s = NSString::make(bad);
    // EF BF BD is the replacement character U+FFFD; finding it shows that the bad bytes were
    // marked and not silently dropped.
    EXPECT_NE(s->str().find("\xEF\xBF\xBD"), std::string::npos);
  }
  // A valid text through the same message, to show that the refusals above come from the content.
  Ref<NSString> ok = msgSend<Ref<NSString>>(cls, "stringWithUTF8String:"_sel, C("caf\xC3\xA9"));
  ASSERT_TRUE(ok);
  EXPECT_STREQ(msgSend<const char*>(ok, "UTF8String"_sel), "caf\xC3\xA9");
}

TEST(NSStringErrors, NilAndNullArgumentsRaise) {
  struct Case {
    const char* name;
    // std::function lets rows with different lambdas share one type. The lambdas capture cls and s
    // by reference, so both are declared before the table and outlive it.
    std::function<void()> call;
    const char* reason;
  };
  Class cls = NSString::cls();
  Ref<NSString> s = S("a");
  const Case kCases[] = {
      {"stringWithUTF8String: NULL",
       [&] {
         (void)msgSend<Ref<>>(cls, "stringWithUTF8String:"_sel, static_cast<const char*>(nullptr));
       },
       "+[NSString stringWithUTF8String:]: NULL cString"},
      {"stringWithString: nil", [&] { (void)msgSend<Ref<>>(cls, "stringWithString:"_sel, nil); },
       "+[NSString stringWithString:]: nil argument"},
      {"stringByAppendingString: nil",
       [&] { (void)msgSend<Ref<>>(s, "stringByAppendingString:"_sel, nil); },
       "-[NSString stringByAppendingString:]: nil argument"},
      {"stringByAppendingString: a number",
       [&] { (void)msgSend<Ref<>>(s, "stringByAppendingString:"_sel, NSNumber::withLongLong(1)); },
       "-[NSString stringByAppendingString:]: argument is not a string"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // If nothing is raised, both strings come back empty and the comparisons below fail, so a
    // missing exception is noticed too. In the expected reasons, the leading + marks a class
    // method and - an instance method.
    Raised r = raisedBy(row.call);
    EXPECT_EQ(r.name, "NSInvalidArgumentException");
    EXPECT_EQ(r.reason, row.reason);
  }
}

TEST(NSStringEquality, ByContentWithConsistentHashes) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool equal;
  };
  const Case kCases[] = {
      {"same text", "title", "title", true},
      {"different case", "Title", "title", false},
      {"prefix", "tit", "title", false},
      {"both empty", "", "", true},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSString> a = S(row.a), b = S(row.b);
    EXPECT_EQ(msgSend<BOOL>(a, "isEqualToString:"_sel, b), row.equal);
    EXPECT_EQ(msgSend<BOOL>(a, "isEqual:"_sel, b), row.equal);
    // Equal strings must hash alike for use as dictionary keys. Unequal ones may collide, so
    // nothing is asserted about their hashes.
    if (row.equal) {
      EXPECT_EQ(msgSend<NSUInteger>(a, "hash"_sel), msgSend<NSUInteger>(b, "hash"_sel));
    }
  }
  Ref<NSString> a = S("1");
  // Equality also depends on the class: the string "1" is not equal to the number 1, and comparing
  // with nil answers NO and does not raise.
  EXPECT_FALSE(msgSend<BOOL>(a, "isEqual:"_sel, NSNumber::withLongLong(1)));
  EXPECT_FALSE(msgSend<BOOL>(a, "isEqualToString:"_sel, nil));
}

TEST(NSStringMessages, CopyAppendAndAffixes) {
  Ref<NSString> s = S("se.quillstone.ondeck");
  // Compares addresses, not text: copying or describing an immutable string may hand back the same
  // object, and here it must.
  EXPECT_EQ(msgSend<Ref<>>(s, "copy"_sel).get(), s.get());
  EXPECT_EQ(msgSend<Ref<>>(s, "description"_sel).get(), s.get());
  Ref<NSString> joined = msgSend<Ref<NSString>>(s, "stringByAppendingString:"_sel, S("/x"));
  EXPECT_EQ(joined->str(), "se.quillstone.ondeck/x");
  // Appending makes a new string and leaves the receiver as it was.
  EXPECT_EQ(s->str(), "se.quillstone.ondeck");

  struct Case {
    const char* name;
    const char* affix;
    bool prefix;
    bool suffix;
  };
  // The full text counts as both its own prefix and its own suffix.
  const Case kCases[] = {
      {"start", "se.", true, false},
      {"end", ".ondeck", false, true},
      {"whole", "se.quillstone.ondeck", true, true},
      {"absent", "x", false, false},
      // The real class answers NO for an empty affix.
      {"empty", "", false, false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgSend<BOOL>(s, "hasPrefix:"_sel, S(row.affix)), row.prefix);
    EXPECT_EQ(msgSend<BOOL>(s, "hasSuffix:"_sel, S(row.affix)), row.suffix);
  }
}

TEST(NSStringLiterals, AreOneImmortalObjectPerText) {
  NSString* a = "skipNext"_ns;
  NSString* b = "skipNext"_ns;
  // A pointer comparison: two literals with the same text must give one object, not merely equal
  // ones.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->str(), "skipNext");
  { Ref<NSString> held(a); }  // retaining and releasing an immortal string is harmless
  EXPECT_EQ(a->str(), "skipNext");
  EXPECT_EQ(a->length(), 8u);
}

TEST(NSStringAllocInit, InitializersFillAnAllocatedString) {
  // alloc and init are sent separately, and the test goes on with what init returns instead of
  // assuming that it is the allocated object.
  Ref<> raw = msgSend<Ref<>>(NSString::cls(), "alloc"_sel);
  Ref<NSString> s = msgSend<Ref<NSString>>(raw, "initWithUTF8String:"_sel, C("abc"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->str(), "abc");
  EXPECT_EQ(s->length(), 3u);
  Ref<> raw2 = msgSend<Ref<>>(NSString::cls(), "alloc"_sel);
  Ref<NSString> t = msgSend<Ref<NSString>>(raw2, "initWithString:"_sel, s);
  EXPECT_TRUE(s->equals(t));
  Ref<> raw3 = msgSend<Ref<>>(NSString::cls(), "alloc"_sel);
  // An initializer given invalid UTF-8 answers nil, in line with the checked makers.
  EXPECT_FALSE(msgSend<Ref<>>(raw3, "initWithUTF8String:"_sel, C("\xFF")));
}

TEST(NSStringNames, SelectorsAndClasses) {
  EXPECT_EQ(NSStringFromSelector("setFoo:bar:"_sel)->str(), "setFoo:bar:");
  EXPECT_FALSE(NSStringFromSelector(nullptr));
  // Selectors are compared as pointers, so looking a name up at run time must find the same
  // registered selector as the literal.
  EXPECT_EQ(NSSelectorFromString(S("fetchOndeck")), "fetchOndeck"_sel);
  EXPECT_EQ(NSSelectorFromString(nil), nullptr);
  // An unknown selector name gets registered and gives a usable selector, whereas an unknown class
  // name, checked last, gives null.
  SEL fresh = NSSelectorFromString(S("aSelectorNobodyRegistered:yet:"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(sel_getName(fresh), "aSelectorNobodyRegistered:yet:");
  EXPECT_EQ(NSStringFromClass(NSArray::cls())->str(), "NSArray");
  EXPECT_FALSE(NSStringFromClass(nullptr));
  EXPECT_EQ(NSClassFromString(S("NSDictionary")), NSDictionary::cls());
  EXPECT_EQ(NSClassFromString(S("NoSuchClass")), nullptr);
}

TEST(NSObjectDescription, NamesTheClassAndAddress) {
  Ref<> obj = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  char expected[64];
  // The expected text is built from the object's own address, because that changes from run to
  // run.
  std::snprintf(expected, sizeof expected, "<NSObject: %p>", static_cast<void*>(obj.get()));
  EXPECT_EQ(msgSend<Ref<NSString>>(obj, "description"_sel)->str(), expected);
  EXPECT_EQ(NSDescription(obj), expected);
  // NSDescription accepts nil and answers a fixed text, so callers can print a missing object
  // without checking first.
  EXPECT_EQ(NSDescription(nil), "(null)");
  // A class is an object too, but it describes itself by its bare name, with no address.
  EXPECT_EQ(msgSend<Ref<NSString>>(NSArray::cls(), "description"_sel)->str(), "NSArray");
}

}  // namespace
