/*
 * Tests the number and data value classes, by message and by direct call. The number tests build
 * on one another: making a number fixes its kind, readers convert it with clamping, and equality,
 * hash and order work on the mathematical value whatever the kind. The dictionary test depends on
 * that agreement, since a key made as one kind is looked up as another. The data test covers
 * copying on creation, comparison by content and refusal of a null pointer with a length.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/Foundation.h"
#include "raises.h"

namespace {

Class N() {
  return NSNumber::cls();
}

TEST(NSNumberMakers, EachClassMessageKeepsItsKind) {
  struct Case {
    const char* name;
    Ref<NSNumber> number;
    NSNumber::Kind kind;
    const char* description;
  };
  const Case kCases[] = {
      {"numberWithBool:", msgSend<Ref<NSNumber>>(N(), "numberWithBool:"_sel, YES),
       NSNumber::Kind::kBoolean, "1"},
      {"numberWithInt:", msgSend<Ref<NSNumber>>(N(), "numberWithInt:"_sel, -3),
       NSNumber::Kind::kSigned, "-3"},
      {"numberWithInteger:", msgSend<Ref<NSNumber>>(N(), "numberWithInteger:"_sel, 7L),
       NSNumber::Kind::kSigned, "7"},
      {"numberWithLongLong:", msgSend<Ref<NSNumber>>(N(), "numberWithLongLong:"_sel, LLONG_MIN),
       NSNumber::Kind::kSigned, "-9223372036854775808"},
      {"numberWithUnsignedLongLong:",
       msgSend<Ref<NSNumber>>(N(), "numberWithUnsignedLongLong:"_sel, ULLONG_MAX),
       NSNumber::Kind::kUnsigned, "18446744073709551615"},
      {"numberWithDouble:", msgSend<Ref<NSNumber>>(N(), "numberWithDouble:"_sel, 2.5),
       NSNumber::Kind::kFloating, "2.5"},
      {"numberWithFloat:", msgSend<Ref<NSNumber>>(N(), "numberWithFloat:"_sel, 0.5f),
       NSNumber::Kind::kFloating, "0.5"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.number);
    EXPECT_EQ(row.number->kind, row.kind);
    // An integer 1 would print the same "1" as YES, so the kind is what tells them apart.
    EXPECT_EQ(row.number->isBoolean(), row.kind == NSNumber::Kind::kBoolean);
    EXPECT_EQ(msgSend<Ref<NSString>>(row.number, "description"_sel)->str(), row.description);
  }
  // The booleans are shared.
  EXPECT_EQ(msgSend<Ref<>>(N(), "numberWithBool:"_sel, NO).get(), NSNumber::no());
}

TEST(NSNumberReaders, ConvertAndSaturate) {
  struct Case {
    const char* name;
    Ref<NSNumber> n;
    bool boolValue;
    int intValue;
    long long longLongValue;
    unsigned long long unsignedValue;
    double doubleValue;
  };
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Out-of-range values stop at the nearest limit of the target type: 5000000000 read as int gives
  // INT_MAX, -2 read as unsigned gives 0, and 1e300 gives the maximum of the integer types.
  // Fractions are cut toward zero, so -2.75 becomes -2. Truth is taken from the stored value and
  // not from its integer form: 0.25 reads as int 0 but is true.
  const Case kCases[] = {
      {"YES", NSNumber::withBool(true), true, 1, 1, 1, 1.0},
      {"NO", NSNumber::withBool(false), false, 0, 0, 0, 0.0},
      {"zero", NSNumber::withLongLong(0), false, 0, 0, 0, 0.0},
      {"negative", NSNumber::withLongLong(-2), true, -2, -2, 0, -2.0},
      {"above int", NSNumber::withLongLong(5000000000LL), true, INT_MAX, 5000000000LL,
       5000000000ULL, 5e9},
      {"huge unsigned", NSNumber::withUnsignedLongLong(ULLONG_MAX), true, INT_MAX, LLONG_MAX,
       ULLONG_MAX, 18446744073709551615.0},
      {"fraction truncates", NSNumber::withDouble(-2.75), true, -2, -2, 0, -2.75},
      {"small fraction is true", NSNumber::withDouble(0.25), true, 0, 0, 0, 0.25},
      {"huge double", NSNumber::withDouble(1e300), true, INT_MAX, LLONG_MAX, ULLONG_MAX, 1e300},
      {"very negative double", NSNumber::withDouble(-1e300), true, INT_MIN, LLONG_MIN, 0, -1e300},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgSend<BOOL>(row.n, "boolValue"_sel), row.boolValue);
    EXPECT_EQ(msgSend<int>(row.n, "intValue"_sel), row.intValue);
    EXPECT_EQ(msgSend<long long>(row.n, "longLongValue"_sel), row.longLongValue);
    EXPECT_EQ(msgSend<long>(row.n, "integerValue"_sel), row.longLongValue);
    EXPECT_EQ(msgSend<unsigned long long>(row.n, "unsignedLongLongValue"_sel), row.unsignedValue);
    EXPECT_DOUBLE_EQ(msgSend<double>(row.n, "doubleValue"_sel), row.doubleValue);
  }
  Ref<NSNumber> nan = NSNumber::withDouble(kNaN);
  // NaN has no nearest integer and reads as 0, yet it is not equal to zero and so counts as true.
  EXPECT_EQ(nan->intValue(), 0);
  EXPECT_EQ(nan->longLongValue(), 0);
  EXPECT_TRUE(nan->boolValue());
}

TEST(NSNumberEquality, ComparesValuesAcrossKinds) {
  struct Case {
    const char* name;
    Ref<NSNumber> a;
    Ref<NSNumber> b;
    bool equal;
  };
  // Comparison has to be exact across kinds. LLONG_MAX is 2^63 - 1, which rounds to 2^63 as a
  // double, so comparing both sides as doubles would call that row equal. -1 and ULLONG_MAX share
  // the same 64 bits, so comparing raw bits would go wrong too. NaN equals NaN here, unlike with
  // ==.
  const Case kCases[] = {
      {"YES and 1", NSNumber::withBool(true), NSNumber::withLongLong(1), true},
      {"NO and 0.0", NSNumber::withBool(false), NSNumber::withDouble(0.0), true},
      {"YES and 2", NSNumber::withBool(true), NSNumber::withLongLong(2), false},
      {"2 and 2.0", NSNumber::withLongLong(2), NSNumber::withDouble(2.0), true},
      {"2 and 2.5", NSNumber::withLongLong(2), NSNumber::withDouble(2.5), false},
      {"signed and unsigned", NSNumber::withLongLong(7), NSNumber::withUnsignedLongLong(7), true},
      {"-1 and all ones", NSNumber::withLongLong(-1), NSNumber::withUnsignedLongLong(ULLONG_MAX),
       false},
      {"2^63 unsigned and double", NSNumber::withUnsignedLongLong(9223372036854775808ULL),
       NSNumber::withDouble(9223372036854775808.0), true},
      {"2^63-1 is not the rounded double", NSNumber::withLongLong(LLONG_MAX),
       NSNumber::withDouble(9223372036854775808.0), false},
      {"zero and minus zero", NSNumber::withDouble(0.0), NSNumber::withDouble(-0.0), true},
      {"NaN equals NaN", NSNumber::withDouble(NAN), NSNumber::withDouble(NAN), true},
      {"NaN and 0", NSNumber::withDouble(NAN), NSNumber::withLongLong(0), false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgSend<BOOL>(row.a, "isEqual:"_sel, row.b), row.equal);
    EXPECT_EQ(msgSend<BOOL>(row.b, "isEqual:"_sel, row.a), row.equal);
    EXPECT_EQ(msgSend<BOOL>(row.a, "isEqualToNumber:"_sel, row.b), row.equal);
    // Equal numbers must share a hash, or a dictionary would miss them; 0.0 and -0.0 have
    // different bits and still have to agree. Unequal rows are not tested for different hashes, as
    // a collision is allowed.
    if (row.equal) {
      EXPECT_EQ(msgSend<NSUInteger>(row.a, "hash"_sel), msgSend<NSUInteger>(row.b, "hash"_sel));
      EXPECT_EQ(msgSend<long long>(row.a, "compare:"_sel, row.b), 0);
    }
  }
  // The string has the same text as the number's description, but it is not a number, so the two
  // are unequal.
  EXPECT_FALSE(msgSend<BOOL>(NSNumber::withLongLong(1), "isEqual:"_sel, NSString::make("1")));
  EXPECT_FALSE(msgSend<BOOL>(NSNumber::withLongLong(1), "isEqual:"_sel, nil));
}

TEST(NSNumberCompare, OrdersByValue) {
  struct Case {
    const char* name;
    Ref<NSNumber> a;
    Ref<NSNumber> b;
    long long order;  // -1, 0, 1
  };
  // -1 against ULLONG_MAX would come out as equal if the signed value were converted to unsigned
  // first.
  const Case kCases[] = {
      {"1 < 2", NSNumber::withLongLong(1), NSNumber::withLongLong(2), -1},
      {"-1 < huge unsigned", NSNumber::withLongLong(-1), NSNumber::withUnsignedLongLong(ULLONG_MAX),
       -1},
      {"2.5 > 2", NSNumber::withDouble(2.5), NSNumber::withLongLong(2), 1},
      {"-2.5 < -2", NSNumber::withDouble(-2.5), NSNumber::withLongLong(-2), -1},
      {"YES > NO", NSNumber::withBool(true), NSNumber::withBool(false), 1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgSend<long long>(row.a, "compare:"_sel, row.b), row.order);
    // Swapping the two sides must flip the sign, so a row's -1 is expected here as 1.
    EXPECT_EQ(msgSend<long long>(row.b, "compare:"_sel, row.a), -row.order);
  }
  // isEqual: can answer NO for nil, but nil has no place in the order, so compare: raises.
  Raised r =
      raisedBy([] { (void)msgSend<long long>(NSNumber::withLongLong(1), "compare:"_sel, nil); });
  EXPECT_EQ(r.name, "NSInvalidArgumentException");
}

TEST(NSNumberAsKey, EqualNumbersFindTheSameEntry) {
  Ref<NSMutableDictionary> d = NSMutableDictionary::make();
  // Stored under a signed 1 and then found through YES, 1.0 and an unsigned 1, which needs hash
  // and isEqual: to ignore the kind. 1.5 finds nothing, so a key is not cut to an integer.
  d->set(NSNumber::withLongLong(1), "one"_ns);
  EXPECT_EQ(d->get(NSNumber::withBool(true)), "one"_ns);
  EXPECT_EQ(d->get(NSNumber::withDouble(1.0)), "one"_ns);
  EXPECT_EQ(d->get(NSNumber::withUnsignedLongLong(1)), "one"_ns);
  EXPECT_EQ(d->get(NSNumber::withDouble(1.5)), nil);
}

TEST(NSData, HoldsBytesAndComparesThem) {
  const uint8_t bytes[] = {1, 2, 3};
  Ref<NSData> d = msgSend<Ref<NSData>>(NSData::cls(), "dataWithBytes:length:"_sel,
                                       static_cast<const void*>(bytes), 3UL);
  ASSERT_TRUE(d);
  EXPECT_EQ(msgSend<NSUInteger>(d, "length"_sel), 3u);
  const void* p = msgSend<const void*>(d, "bytes"_sel);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, bytes, 3), 0);
  EXPECT_NE(p, static_cast<const void*>(bytes));  // a copy

  struct Case {
    const char* name;
    std::vector<uint8_t> other;
    bool equal;
  };
  const Case kCases[] = {
      {"same", {1, 2, 3}, true},
      {"shorter", {1, 2}, false},
      {"different byte", {1, 2, 4}, false},
      {"empty", {}, false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSData> o = NSData::make(std::vector<uint8_t>(row.other));
    EXPECT_EQ(msgSend<BOOL>(d, "isEqual:"_sel, o), row.equal);
    EXPECT_EQ(msgSend<BOOL>(d, "isEqualToData:"_sel, o), row.equal);
    if (row.equal) {
      EXPECT_EQ(msgSend<NSUInteger>(d, "hash"_sel), msgSend<NSUInteger>(o, "hash"_sel));
    }
  }
  // The bytes print in order as two hex digits apiece, so 1, 2, 3 reads as 010203.
  EXPECT_EQ(msgSend<Ref<NSString>>(d, "description"_sel)->str(), "{length = 3, bytes = 0x010203}");
  // Copying hands back the same object, not a second buffer.
  EXPECT_EQ(msgSend<Ref<>>(d, "copy"_sel).get(), d.get());
  Ref<NSData> empty = msgSend<Ref<NSData>>(NSData::cls(), "data"_sel);
  EXPECT_EQ(empty->length(), 0u);
  // A null pointer with a length of 4 has no bytes to copy and must raise, unlike the empty object
  // above, which is made without a pointer.
  Raised r = raisedBy([] {
    (void)msgSend<Ref<>>(NSData::cls(), "dataWithBytes:length:"_sel,
                         static_cast<const void*>(nullptr), 4UL);
  });
  EXPECT_EQ(r.name, "NSInvalidArgumentException");
}

}  // namespace
