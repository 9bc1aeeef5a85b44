/*
 * Runs the printf-style formatter through NSFormat, and once through NSStringWithFormat, from two
 * tables of rows. In the first test a row's closure formats some values and the text is compared
 * with the expected text. In the second the closure must raise, and raisedBy hands back the
 * exception's name and reason for comparison. The calls sit in closures so that formatting happens
 * inside the loop, after SCOPED_TRACE has named the row. Together the tables set the contract: an
 * argument that fits its directive is printed, and one that does not fit raises.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "foundation/Foundation.h"
#include "raises.h"

namespace {

// The rows also pin which conversions are accepted: an int may go to %u, a bool or char to %d, a
// float to %.2f and a std::string to %s. A 64-bit value for %d is refused in the next test.
TEST(NSStringWithFormat, PrintsEachDirective) {
  // Declared before the table because the "%@ of a string" row captures it by reference, so it
  // must outlive the loop that runs the closures.
  Ref<NSString> title = NSString::make("Kind of Blue");
  struct Case {
    const char* name;
    std::function<std::string()> run;  // formats one row
    const char* expected;
  };
  // Some results come from narrowing. %u of -1 gives 2^32 - 1 = 4294967295, %hhd of 300 keeps the
  // low 8 bits, 300 - 256 = 44, and %hd of 70000 keeps 16, 70000 - 65536 = 4464. A negative star
  // width means left alignment, so -4 with 7 pads on the right. A null C string, nil and an empty
  // Ref print as (null), while a null %p prints as 0x0.
  const Case kCases[] = {
      // Integers, with their length modifiers.
      {"%d", [] { return NSFormat("%d", 42); }, "42"},
      {"%i negative", [] { return NSFormat("%i", -7); }, "-7"},
      {"%u", [] { return NSFormat("%u", 3000000000u); }, "3000000000"},
      {"%u of an int", [] { return NSFormat("%u", -1); }, "4294967295"},
      {"%ld", [] { return NSFormat("%ld", -5000000000L); }, "-5000000000"},
      {"%lld", [] { return NSFormat("%lld", 9223372036854775807LL); }, "9223372036854775807"},
      {"%lu", [] { return NSFormat("%lu", 18446744073709551615UL); }, "18446744073709551615"},
      {"%llu", [] { return NSFormat("%llu", 5ULL); }, "5"},
      {"%qd", [] { return NSFormat("%qd", 12LL); }, "12"},
      {"%zu", [] { return NSFormat("%zu", size_t{9}); }, "9"},
      {"%x", [] { return NSFormat("%x", 255); }, "ff"},
      {"%X with #", [] { return NSFormat("%#X", 255); }, "0XFF"},
      {"%o", [] { return NSFormat("%o", 8); }, "10"},
      {"%hhd wraps as printf does", [] { return NSFormat("%hhd", 300); }, "44"},
      {"%hd", [] { return NSFormat("%hd", 70000); }, "4464"},
      {"a bool is an int", [] { return NSFormat("%d", true); }, "1"},
      {"a char is an int", [] { return NSFormat("%d", 'A'); }, "65"},
      {"%c", [] { return NSFormat("%c", 'z'); }, "z"},
      // Widths, flags, precisions, '*'.
      {"width", [] { return NSFormat("[%5d]", 42); }, "[   42]"},
      {"left", [] { return NSFormat("[%-5d]", 42); }, "[42   ]"},
      {"zero pad", [] { return NSFormat("%05d", -42); }, "-0042"},
      {"plus", [] { return NSFormat("%+d", 3); }, "+3"},
      {"star width", [] { return NSFormat("[%*d]", 4, 7); }, "[   7]"},
      {"negative star width", [] { return NSFormat("[%*d]", -4, 7); }, "[7   ]"},
      {"star precision", [] { return NSFormat("%.*f", 2, 3.14159); }, "3.14"},
      // Floating point.
      {"%f", [] { return NSFormat("%f", 1.5); }, "1.500000"},
      {"%.2f of a float", [] { return NSFormat("%.2f", 2.25f); }, "2.25"},
      {"%g", [] { return NSFormat("%g", 0.0001); }, "0.0001"},
      {"%e", [] { return NSFormat("%.1e", 1500.0); }, "1.5e+03"},
      {"%lf", [] { return NSFormat("%lf", 2.0); }, "2.000000"},
      // Strings, objects, pointers.
      {"%s", [] { return NSFormat("<%s>", "abc"); }, "<abc>"},
      {"%s of std::string", [] { return NSFormat("%s", std::string("xyz")); }, "xyz"},
      {"%s precision", [] { return NSFormat("%.2s", "abcdef"); }, "ab"},
      {"%s width", [] { return NSFormat("[%4s]", "ab"); }, "[  ab]"},
      {"%s of NULL", [] { return NSFormat("%s", static_cast<const char*>(nullptr)); }, "(null)"},
      {"%@ of a string", [&] { return NSFormat("%@", title); }, "Kind of Blue"},
      {"%@ of a literal", [] { return NSFormat("%@/%@", "a"_ns, "b"_ns); }, "a/b"},
      {"%@ of nil", [] { return NSFormat("%@", nullptr); }, "(null)"},
      {"%@ of a nil Ref", [] { return NSFormat("%@", Ref<NSString>()); }, "(null)"},
      {"%@ of a number", [] { return NSFormat("%@", NSNumber::withLongLong(3)); }, "3"},
      {"%@ width", [] { return NSFormat("[%-4@]", "ab"_ns); }, "[ab  ]"},
      {"%p of null", [] { return NSFormat("%p", static_cast<void*>(nullptr)); }, "0x0"},
      {"%p", [] { return NSFormat("%p", reinterpret_cast<void*>(0x1234)); }, "0x1234"},
      {"%%", [] { return NSFormat("100%% %d", 1); }, "100% 1"},
      // The control notification names are made this way.
      {"three parts",
       [] { return NSFormat("%@/%@/%@", "se.quillstone.ondeck"_ns, "skipNext"_ns, "com.app"_ns); },
       "se.quillstone.ondeck/skipNext/com.app"},
      {"no directives", [] { return NSFormat("plain text"); }, "plain text"},
      {"utf-8 text", [] { return NSFormat("caf\xC3\xA9 %d", 1); }, "caf\xC3\xA9 1"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // run returns a std::string, so this compares characters and not the address of the expected
    // literal.
    EXPECT_EQ(row.run(), row.expected);
  }
  EXPECT_EQ(NSStringWithFormat("%@-%d", title, 2)->str(), "Kind of Blue-2");
}

TEST(NSStringWithFormat, MismatchesRaiseInsteadOfPrinting) {
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* reason;  // the exception's reason
  };
  // Reasons quote the format, then number the directive from 1: in "%d %s" given 1 and 2, the
  // first directive fits and the mismatch is reported for directive 2. A '*' gets no number of its
  // own, so the 2.0 passed as a width to "%*d" is still charged to directive 1. The first two rows
  // differ in width, not sign: 5L has 64 bits and does not fit %d, 5 has 32 and does not fit %ld.
  const Case kCases[] = {
      {"64-bit to %d", [] { NSFormat("%d", 5L); },
       "NSStringWithFormat(\"%d\"): directive 1 (%d) takes a 32-bit integer but was given a "
       "64-bit signed integer"},
      {"int to %ld", [] { NSFormat("n=%ld", 5); },
       "NSStringWithFormat(\"n=%ld\"): directive 1 (%ld) takes a 64-bit integer but was given a "
       "32-bit signed integer"},
      {"double to %d", [] { NSFormat("%d", 1.5); },
       "NSStringWithFormat(\"%d\"): directive 1 (%d) takes an integer but was given a "
       "floating-point number"},
      {"int to %f", [] { NSFormat("%f", 1); },
       "NSStringWithFormat(\"%f\"): directive 1 (%f) takes a floating-point number but was given "
       "a 32-bit signed integer"},
      {"C string to %@", [] { NSFormat("%@", "text"); },
       "NSStringWithFormat(\"%@\"): directive 1 (%@) takes an object but was given a C string"},
      {"object to %s", [] { NSFormat("%s", "x"_ns); },
       "NSStringWithFormat(\"%s\"): directive 1 (%s) takes a C string but was given an object"},
      {"int to %s", [] { NSFormat("%d %s", 1, 2); },
       "NSStringWithFormat(\"%d %s\"): directive 2 (%s) takes a C string but was given a 32-bit "
       "signed integer"},
      {"missing argument", [] { NSFormat("%@ %@", "a"_ns); },
       "NSStringWithFormat(\"%@ %@\"): directive 2 (%@) has no argument"},
      {"extra argument", [] { NSFormat("%d", 1, 2); },
       "NSStringWithFormat(\"%d\"): there are more arguments than directives"},
      {"unknown directive", [] { NSFormat("%k", 1); },
       "NSStringWithFormat(\"%k\"): directive 1 (%k) is not a supported directive"},
      {"%n is never supported", [] { NSFormat("%n", static_cast<int*>(nullptr)); },
       "NSStringWithFormat(\"%n\"): directive 1 (%n) is not a supported directive"},
      {"incomplete", [] { NSFormat("50%"); },
       "NSStringWithFormat(\"50%\"): directive 1 (%) is incomplete"},
      {"positional", [] { NSFormat("%1$d", 1); },
       "NSStringWithFormat(\"%1$d\"): directive 1 (%1$d) uses positional arguments, which are not "
       "supported"},
      {"long double", [] { NSFormat("%Lf", 1.0); },
       "NSStringWithFormat(\"%Lf\"): directive 1 (%Lf) has a length modifier that is not "
       "supported"},
      {"star takes an int", [] { NSFormat("%*d", 2.0, 1); },
       "NSStringWithFormat(\"%*d\"): directive 1 (%*d) takes an int for '*' but was given a "
       "floating-point number"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Raised r = raisedBy(row.run);
    EXPECT_EQ(r.name, "NSInvalidArgumentException");
    // The whole text is compared, so a change to a message's wording in the formatter has to be
    // matched in this table.
    EXPECT_EQ(r.reason, row.reason);
  }
}

}  // namespace
