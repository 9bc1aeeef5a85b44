// Which declared method types a caller may use as the types it expects: the
// same size and the same kind of register for the result and every argument.
#include <gtest/gtest.h>

#include "foundation/type_encoding.h"

namespace {

// Puts one declared encoding beside the one a caller reads; the first test asks
// methodTypesPassAlike about each pair, and the second checks the text that plainMethodTypes makes
// of an encoding. These are Objective-C type strings: the result type, then the receiver "@", the
// selector ":" and the arguments, so "v@:q" returns nothing and takes one long long.
struct Pair {
  const char* name;
  const char* declared;  // as the method declares it
  const char* expected;  // as the caller reads it
  // Signedness makes no difference, but members of a struct are compared one by one: "{A=ii}" and
  // "{B=q}" both fill eight bytes and still do not pass.
  bool alike;
};

TEST(MethodTypes, PassAlikeOnlyWhenTheMachineSeesNoDifference) {
  // The relation has a direction. A block passes where an object is expected, but an object does
  // not pass where a block is expected, so swapping the two arguments of the call below would
  // change answers.
  const Pair kCases[] = {
      {"identical", "v@:q", "v@:q", true},
      {"frame offsets and qualifiers", "v24@0:8r*16", "v@:*", true},
      {"BOOL as char", "v@:c", "v@:B", true},
      {"char as BOOL", "B@:", "c@:", true},
      {"unsigned char as BOOL", "v@:C", "v@:B", true},
      {"unsigned int as int", "v@:I", "v@:i", true},
      {"unsigned short as short", "v@:S", "v@:s", true},
      {"unsigned long long as long long", "v@:Q", "v@:q", true},
      {"long as long long (LP64)", "l@:l", "q@:q", true},
      {"unsigned long as long long", "v@:L", "v@:q", true},
      {"Class as an object", "v@:#", "v@:@", true},
      {"an object as a Class", "#@:@", "@@:#", true},
      {"a typed object as an object", "v@:@\"NSString\"", "v@:@", true},
      {"a block as an object", "v@:@?", "v@:@", true},
      {"a block with its signature", "v@:@?<v@?@>", "v@:@?", true},
      {"C string as a char pointer", "v@:*", "v@:^c", true},
      {"structs of the same members under other names", "v@:{CGSize=dd}", "v@:{?=dd}", true},
      {"a struct holding an array of the same", "v@:{P=[2d]}", "v@:{Q=dd}", true},
      {"int as long long", "v@:i", "v@:q", false},
      {"long long as int", "v@:q", "v@:i", false},
      {"BOOL as int", "v@:B", "v@:i", false},
      {"float as double", "v@:f", "v@:d", false},
      {"double as long long", "d@:", "q@:", false},
      {"long long as double", "v@:q", "v@:d", false},
      {"an object as a long long", "v@:@", "v@:q", false},
      {"a pointer as an object", "v@:^v", "v@:@", false},
      {"a selector as an object", "v@:@:", "v@:@@", false},
      {"an object as a block", "v@:@", "v@:@?", false},
      {"an object result for none", "@@:", "v@:", false},
      {"a struct of other registers", "v@:{CGSize=dd}", "v@:{S=qq}", false},
      {"a struct of other sizes", "v@:{A=ii}", "v@:{B=q}", false},
      {"a struct for a double", "v@:{W=d}", "v@:d", false},
      {"long double as double", "v@:D", "v@:d", false},
      {"a missing argument", "v@:@@", "v@:@", false},
      {"an extra argument", "v@:", "v@:@", false},
      {"malformed", "v@:{", "v@:{", false},
  };
  for (const Pair& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(foundation::methodTypesPassAlike(row.declared, row.expected), row.alike);
  }
}

TEST(MethodTypes, PlainTextDropsQualifiersAndOffsetsOnly) {
  // In "v24@0:8r*16" the numbers are the frame size and the argument offsets, and "r" is the const
  // qualifier; what remains is "v@:*".
  EXPECT_EQ(foundation::plainMethodTypes("v24@0:8r*16"), "v@:*");
  // The text is not normalised further: "l" stays "l", although the first test lets it pass for
  // "q".
  EXPECT_EQ(foundation::plainMethodTypes("l@:L"), "l@:L");
  // An unclosed struct gives the empty string, and for the same reason the "malformed" row above
  // does not even pass alike with itself.
  EXPECT_EQ(foundation::plainMethodTypes("v@:{"), "");
}

}  // namespace
