/*
 * Pins the type encodings the runtime derives from C++ types, and the comparison of a method's
 * declared encoding with the one a call was made with. Single types are checked first, then whole
 * method signatures built from them, then pairs of signatures that must or must not match. Each
 * table row is traced by name, so a failure tells which case broke.
 */
#include <gtest/gtest.h>

#include "objc/runtime.h"

namespace {

struct Row {
  const char* name;      // what the row checks
  // A std::string, so that EXPECT_EQ compares it with the C string by content and not by address.
  std::string actual;    // the encoding the runtime computes
  const char* expected;  // the encoding of the real platform
};

// long and long long both give "q", and their unsigned forms "Q", so the table holds only where
// long has 64 bits.
TEST(TypeEncodings, MatchThePlatformTableRowByRow) {
  const Row kCases[] = {
      {"void", objc::typeEncoding<void>(), "v"},
      {"BOOL", objc::typeEncoding<BOOL>(), "B"},
      {"char", objc::typeEncoding<char>(), "c"},
      {"int", objc::typeEncoding<int>(), "i"},
      {"unsigned", objc::typeEncoding<unsigned>(), "I"},
      {"long long", objc::typeEncoding<long long>(), "q"},
      {"NSInteger (long)", objc::typeEncoding<long>(), "q"},
      {"unsigned long long", objc::typeEncoding<unsigned long long>(), "Q"},
      {"NSUInteger", objc::typeEncoding<unsigned long>(), "Q"},
      {"double", objc::typeEncoding<double>(), "d"},
      {"float", objc::typeEncoding<float>(), "f"},
      {"id", objc::typeEncoding<id>(), "@"},
      {"owned object", objc::typeEncoding<Ref<>>(), "@"},
      {"SEL", objc::typeEncoding<SEL>(), ":"},
      {"Class", objc::typeEncoding<Class>(), "#"},
      {"BOOL pointer", objc::typeEncoding<BOOL*>(), "^B"},
      {"void pointer", objc::typeEncoding<void*>(), "^v"},
      {"CGSize", objc::typeEncoding<CGSize>(), "{CGSize=dd}"},
      {"block", objc::typeEncoding<Block*>(), "@?"},
      {"C string", objc::typeEncoding<const char*>(), "*"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.actual, row.expected);
  }
}

// self and _cmd are added by methodEncoding() and are not listed as template arguments: a Ref<>
// result with two id arguments gives "@", then "@:", then "@@". The extra parentheses keep the
// commas between template arguments from splitting the macro's arguments.
TEST(TypeEncodings, MethodSignaturesListResultSelfCmdThenArguments) {
  EXPECT_EQ((objc::methodEncoding<void>()), "v@:");
  EXPECT_EQ((objc::methodEncoding<Ref<>, id, id>()), "@@:@@");
  EXPECT_EQ((objc::methodEncoding<Ref<>, id, id, BOOL>()), "@@:@@B");
  EXPECT_EQ((objc::methodEncoding<void, Block*>()), "v@:@?");
  EXPECT_EQ((objc::methodEncoding<int>()), "i@:");
}

// One declared encoding against one call; the two sides have different roles, so keep their order
// when adding rows.
struct MatchRow {
  const char* name;
  const char* declared;
  const char* called;
  bool matches;
};

// Offsets are the digits after each type: "v24@0:8@16" without them is "v@:@". Differences in
// number width are not forgiven, so an int sent where a long long is declared fails.
TEST(TypeEncodings, DeclaredAndCalledEncodingsCompareWithoutOffsets) {
  const MatchRow kCases[] = {
      {"identical", "v@:@", "v@:@", true},
      {"frame offsets ignored", "v24@0:8@16", "v@:@", true},
      {"qualifiers ignored", "v@:r*", "v@:*", true},
      {"32-bit long name reads as 64-bit", "l@:", "q@:", true},
      {"object passed for a block", "v@:@?", "v@:@", true},
      {"int for long long", "v@:q", "v@:i", false},
      {"double for float", "v@:f", "v@:d", false},
      {"missing argument", "v@:@@", "v@:@", false},
      {"extra argument", "v@:", "v@:@", false},
      {"object result for void", "v@:", "@@:", false},
      {"struct for double", "v@:{CGSize=dd}", "v@:d", false},
  };
  for (const MatchRow& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(objc::encodingsMatch(row.declared, row.called), row.matches);
  }
}

}  // namespace
