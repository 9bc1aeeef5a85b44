// The text form of property lists: what it reads, and what it refuses.
#include "loader/openstep_plist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using plist::Array;
using plist::Data;
using plist::Dict;
using plist::Value;

// Each row compares a whole Value tree, so the type of every node counts as well as its text. Bare
// words stay strings: 123 reads as Value("123"), not as a number. In the data row the hex digits
// may be of either case and spaced apart, so "<0fbd 77 A0>" gives four bytes.
TEST(OpenStepPlist, ReadsEveryFormOfValue) {
  struct Case {
    const char* name;  // the construct
    const char* text;  // the file's text
    Value expected;    // what it reads as
  } kCases[] = {
      {"a filter", "{ Filter = { Bundles = ( \"com.spotify.client\" ); }; }",
       Value(
           Dict{{"Filter", Value(Dict{{"Bundles", Value(Array{Value("com.spotify.client")})}})}})},
      {"unquoted strings", "( com.example.a, a_b$c+d/e:f.g-h, 123 )",
       Value(Array{Value("com.example.a"), Value("a_b$c+d/e:f.g-h"), Value("123")})},
      {"quoted with escapes", R"("a \"q\" b\\c\nd\te")", Value("a \"q\" b\\c\nd\te")},
      {"single-quoted text", R"('say "hi"')", Value("say \"hi\"")},
      {"empty containers", "{ a = (); b = {}; c = \"\"; }",
       Value(Dict{{"a", Value(Array{})}, {"b", Value(Dict{})}, {"c", Value("")}})},
      {"trailing comma", "( a, b, )", Value(Array{Value("a"), Value("b")})},
      {"data", "<0fbd 77 A0>", Value(Data{0x0f, 0xbd, 0x77, 0xa0})},
      {"comments everywhere",
       "// leading\n{ /* inside */ k /* before = */ = v; // after\n } /* end */",
       Value(Dict{{"k", Value("v")}})},
      {"quoted keys", "{ \"a key\" = 1; 'b' = 2; }",
       Value(Dict{{"a key", Value("1")}, {"b", Value("2")}})},
      {"a later key replaces an earlier one", "{ k = 1; k = 2; }", Value(Dict{{"k", Value("2")}})},
      {"nesting", "( ( ( x ) ) )", Value(Array{Value(Array{Value(Array{Value("x")})})})},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::optional<Value> got = platform::parseOpenStepPlist(row.text);
    // ASSERT rather than EXPECT, because the next line dereferences the optional, which is
    // undefined when it is empty.
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == row.expected);
  }
}

TEST(OpenStepPlist, RefusesMalformedText) {
  struct Case {
    const char* name;  // what is wrong
    // A std::string here, since the nesting rows build their text at run time by repeating a
    // bracket.
    std::string text;  // the file's text
  } kCases[] = {
      {"empty", ""},
      {"only a comment", "// nothing"},
      {"unclosed dictionary", "{ a = b;"},
      {"missing semicolon", "{ a = b }"},
      {"missing equals", "{ a b; }"},
      {"unclosed array", "( a, b"},
      {"missing comma", "( a b )"},
      {"two commas", "( a,, b )"},
      {"unclosed string", "\"abc"},
      {"escape at the end", "\"abc\\"},
      {"unclosed comment", "{ a = b; } /* no end"},
      {"odd number of hex digits", "<abc>"},
      {"non-hex data", "<zz>"},
      {"unclosed data", "<ab"},
      {"text after the root", "{ } extra"},
      {"two roots", "a b"},
      {"two quoted strings", "'it''s'"},
      {"a dictionary as a key", "{ { } = a; }"},
      {"stray character", "#"},
      {"nesting beyond the limit", std::string(platform::kMaxOpenStepDepth + 1, '(') +
                                       std::string(platform::kMaxOpenStepDepth + 1, ')')},
      {"deep nesting never closed", std::string(100000, '{')},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // EXPECT lets the loop go on, so one run reports every row that was wrongly accepted.
    EXPECT_FALSE(platform::parseOpenStepPlist(row.text).has_value());
  }
}

// The counterpart of the refusal row that nests one level more: together the two pin the limit to
// an exact depth.
TEST(OpenStepPlist, NestingUpToTheLimitIsRead) {
  const int depth = platform::kMaxOpenStepDepth;
  // Builds matched brackets by count; a depth of 3 would give "((()))".
  std::optional<Value> got =
      platform::parseOpenStepPlist(std::string(depth, '(') + std::string(depth, ')'));
  ASSERT_TRUE(got.has_value());
  const Value* v = &*got;
  // Starts at 1 because the root is already the first array. With a depth of 3 the loop steps down
  // twice and stops at the third array, which must be the empty one.
  for (int i = 1; i < depth; ++i) {
    ASSERT_NE(v->get<Array>(), nullptr);
    ASSERT_EQ(v->get<Array>()->size(), 1u);
    v = &v->get<Array>()->front();
  }
  ASSERT_NE(v->get<Array>(), nullptr);
  EXPECT_TRUE(v->get<Array>()->empty());
}

}  // namespace
