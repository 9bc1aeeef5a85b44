/*
 * Checks NSURL, NSValue and NSIndexPath mostly by sending them messages, so selector lookup and
 * typed results are tested along with the values. Larger sets of inputs sit in a table that one
 * loop walks, with SCOPED_TRACE naming the row that fails. Calls expected to raise are wrapped in
 * lambdas and handed to raisedBy, whose name and reason are compared word for word. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "foundation/Foundation.h"
#include "raises.h"

namespace {

// A C string argument of a message (a literal would pass as an array).
const char* C(const char* s) {
  return s;
}

TEST(NSURLs, ParseWhatIsAUrlAndRefuseTheRest) {
  struct Case {
    const char* name;
    const char* text;
    bool valid;
    const char* scheme;  // when valid; "" for none
    const char* host;    // when valid; nullptr for none
    const char* path;
  };
  const Case kCases[] = {
      {"https", "https://i.scdn.co/image/ab67616d", true, "https", "i.scdn.co", "/image/ab67616d"},
      {"port, query, fragment", "http://host:8080/a/b?x=1&y=2#top", true, "http", "host", "/a/b"},
      {"user info", "ftp://user:pw@example.com/f", true, "ftp", "example.com", "/f"},
      {"IPv6 host", "http://[::1]:80/", true, "http", "::1", "/"},
      {"escapes", "https://h/a%20b", true, "https", "h", "/a b"},
      {"scheme upper case", "HTTPS://h/", true, "https", "h", "/"},
      {"custom scheme", "spotify:track:4uLU6hMCjMI75M1A2tKUQC", true, "spotify", nullptr,
       "track:4uLU6hMCjMI75M1A2tKUQC"},
      {"relative", "images/cover.png", true, "", nullptr, "images/cover.png"},
      {"file", "file:///var/mobile/a.png", true, "file", "", "/var/mobile/a.png"},
      {"space", "https://h/a b", false, "", nullptr, ""},
      {"bare percent", "https://h/100%", false, "", nullptr, ""},
      {"bad escape", "https://h/%zz", false, "", nullptr, ""},
      {"quote", "https://h/\"x\"", false, "", nullptr, ""},
      {"angle bracket", "https://h/<x>", false, "", nullptr, ""},
      {"non-ASCII", "https://h/caf\xC3\xA9", false, "", nullptr, ""},
      {"scheme starting with a digit", "1http://h/", false, "", nullptr, ""},
      {"bad scheme character", "ht_tp://h/", false, "", nullptr, ""},
      {"empty", "", false, "", nullptr, ""},
      {"port too large", "http://h:99999/", false, "", nullptr, ""},
      {"unclosed IPv6", "http://[::1/", false, "", nullptr, ""},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<NSURL> u =
        msgSend<Ref<NSURL>>(NSURL::cls(), "URLWithString:"_sel, NSString::make(row.text));
    // An ASSERT leaves the whole test, so a wrong verdict on one row also keeps the later rows
    // from running.
    ASSERT_EQ(static_cast<bool>(u), row.valid);
    if (!row.valid) continue;
    EXPECT_EQ(NSDescription(msgSend<Ref<>>(u, "absoluteString"_sel)), row.text);
    Ref<> scheme = msgSend<Ref<>>(u, "scheme"_sel);
    // A nil scheme is turned into "" to match the table, which is how the relative row
    // "images/cover.png" passes.
    EXPECT_EQ(scheme ? NSDescription(scheme) : "", row.scheme);
    Ref<> host = msgSend<Ref<>>(u, "host"_sel);
    // A nullptr in the table demands that no host object is returned; any other value, ""
    // included, is compared as text.
    if (row.host) {
      EXPECT_EQ(NSDescription(host), row.host);
    } else {
      EXPECT_FALSE(host);
    }
    EXPECT_EQ(NSDescription(msgSend<Ref<>>(u, "path"_sel)), row.path);
  }
  // A nil string yields nil, just as unparsable text does, and does not raise.
  EXPECT_FALSE(msgSend<Ref<>>(NSURL::cls(), "URLWithString:"_sel, nil));
  Ref<NSURL> full = NSURL::parse("http://host:8080/a/b?x=1&y=2#top");
  // Query and fragment are returned without their leading "?" and "#", and the port as a number
  // object.
  EXPECT_EQ(NSDescription(msgSend<Ref<>>(full, "query"_sel)), "x=1&y=2");
  EXPECT_EQ(NSDescription(msgSend<Ref<>>(full, "fragment"_sel)), "top");
  EXPECT_EQ(msgSend<Ref<NSNumber>>(full, "port"_sel)->longLongValue(), 8080);
}

TEST(NSURLs, EqualityAndFileURLs) {
  Ref<NSURL> a = NSURL::parse("https://h/x");
  EXPECT_TRUE(msgSend<BOOL>(a, "isEqual:"_sel, NSURL::parse("https://h/x")));
  EXPECT_FALSE(msgSend<BOOL>(a, "isEqual:"_sel, NSURL::parse("https://h/y")));
  // A string with the very same text is still not equal to the URL, since the classes differ.
  EXPECT_FALSE(msgSend<BOOL>(a, "isEqual:"_sel, "https://h/x"_ns));
  Ref<NSURL> f = msgSend<Ref<NSURL>>(NSURL::cls(), "fileURLWithPath:"_sel, "/tmp/a b.png"_ns);
  ASSERT_TRUE(f);
  // Building from a path escapes the space as %20 in the stored text; asking for the path undoes
  // it, so the round trip returns "/tmp/a b.png".
  EXPECT_EQ(f->text, "file:///tmp/a%20b.png");
  EXPECT_EQ(NSDescription(msgSend<Ref<>>(f, "path"_sel)), "/tmp/a b.png");
  EXPECT_TRUE(msgSend<BOOL>(f, "isFileURL"_sel));
  EXPECT_FALSE(msgSend<BOOL>(a, "isFileURL"_sel));
}

TEST(NSValues, BoxAndUnboxEachType) {
  int n = -7;
  Ref<NSValue> box = msgSend<Ref<NSValue>>(NSValue::cls(), "valueWithBytes:objCType:"_sel,
                                           static_cast<const void*>(&n), C("i"));
  ASSERT_TRUE(box);
  int back = 0;
  // getValue: writes into the caller's storage, so the variable must have the boxed type; here an
  // int for "i".
  msgSend(box, "getValue:"_sel, static_cast<void*>(&back));
  EXPECT_EQ(back, -7);
  EXPECT_STREQ(msgSend<const char*>(box, "objCType"_sel), "i");

  CGSize size{320, 240};
  Ref<NSValue> s = msgSend<Ref<NSValue>>(NSValue::cls(), "valueWithCGSize:"_sel, size);
  EXPECT_EQ(msgSend<CGSize>(s, "CGSizeValue"_sel), size);
  EXPECT_EQ(NSDescription(s), "NSSize: {320, 240}");
  Ref<NSValue> r = msgSend<Ref<NSValue>>(NSValue::cls(), "valueWithRange:"_sel, NSMakeRange(3, 4));
  EXPECT_EQ(msgSend<NSRange>(r, "rangeValue"_sel), NSMakeRange(3, 4));
  int target = 0;
  // The address itself is boxed, not the int behind it, so the check below compares addresses and
  // target's value plays no part.
  Ref<NSValue> p = msgSend<Ref<NSValue>>(NSValue::cls(), "valueWithPointer:"_sel,
                                         static_cast<const void*>(&target));
  EXPECT_EQ(msgSend<const void*>(p, "pointerValue"_sel), static_cast<const void*>(&target));

  struct Case {
    const char* name;
    Ref<NSValue> other;
    bool equal;
  };
  int same = -7, different = 7;
  // The same number as in the box, -7, but stored as "q": equality needs the type to match as well
  // as the value.
  long long wider = -7;
  const Case kCases[] = {
      {"same type and bytes", NSValue::make(&same, "i"), true},
      {"other bytes", NSValue::make(&different, "i"), false},
      {"other type", NSValue::make(&wider, "q"), false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgSend<BOOL>(box, "isEqual:"_sel, row.other), row.equal);
  }
}

TEST(NSValues, BadTypesAndSizesRaise) {
  int n = 1;
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* reason;
  };
  // Holds a 4-byte int. The lambdas below capture box and n by reference, so both must stay alive
  // until the loop has run them.
  Ref<NSValue> box = NSValue::make(&n, "i");
  // The reasons are matched exactly, including the quoted type text, so rewording a message in
  // NSValue means changing its row here. "ii" is refused although each "i" is valid, because a
  // value holds exactly one type.
  const Case kCases[] = {
      {"malformed type",
       [&] {
         (void)msgSend<Ref<>>(NSValue::cls(), "valueWithBytes:objCType:"_sel,
                              static_cast<const void*>(&n), C("{x"));
       },
       "+[NSValue valueWithBytes:objCType:]: unsupported type \"{x\""},
      {"two types",
       [&] {
         (void)msgSend<Ref<>>(NSValue::cls(), "valueWithBytes:objCType:"_sel,
                              static_cast<const void*>(&n), C("ii"));
       },
       "+[NSValue valueWithBytes:objCType:]: unsupported type \"ii\""},
      {"NULL bytes",
       [&] {
         (void)msgSend<Ref<>>(NSValue::cls(), "valueWithBytes:objCType:"_sel,
                              static_cast<const void*>(nullptr), C("i"));
       },
       "+[NSValue valueWithBytes:objCType:]: NULL bytes"},
      {"wrong size",
       [&] {
         // The buffer really is 8 bytes wide, matching the size asked for, so the mismatch is only
         // with the 4 bytes in the box.
         long long wide = 0;
         msgSend(box, "getValue:size:"_sel, static_cast<void*>(&wide), 8UL);
       },
       "-[NSValue getValue:size:]: size 8 does not match the value's 4"},
      {"wrong unboxing", [&] { (void)msgSend<CGSize>(box, "CGSizeValue"_sel); },
       "-[NSValue CGSizeValue]: the value is of type \"i\""},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // Runs the lambda and returns what it raised, so one row's exception does not end the loop.
    Raised r = raisedBy(row.run);
    EXPECT_EQ(r.name, "NSInvalidArgumentException");
    EXPECT_EQ(r.reason, row.reason);
  }
}

TEST(NSIndexPaths, HoldARowInASection) {
  Ref<NSIndexPath> p =
      msgSend<Ref<NSIndexPath>>(NSIndexPath::cls(), "indexPathForRow:inSection:"_sel, 4L, 1L);
  ASSERT_TRUE(p);
  EXPECT_EQ(msgSend<long>(p, "row"_sel), 4);
  EXPECT_EQ(msgSend<long>(p, "section"_sel), 1);
  EXPECT_EQ(msgSend<long>(p, "item"_sel), 4);
  EXPECT_EQ(msgSend<NSUInteger>(p, "length"_sel), 2u);
  // Position 0 is the section (1) and not the row (4), the reverse of the order in which the
  // selector takes them. Position 2 lies past the length of 2 and gives NSNotFound instead of
  // raising.
  EXPECT_EQ(msgSend<NSUInteger>(p, "indexAtPosition:"_sel, 0UL), 1u);
  EXPECT_EQ(msgSend<NSUInteger>(p, "indexAtPosition:"_sel, 2UL), NSNotFound);
  struct Case {
    const char* name;
    Ref<NSIndexPath> other;
    bool equal;
    long long order;
  };
  // The order is seen from p, row 4 of section 1. Against row 3 of the same section p comes later,
  // giving 1; against row 0 of section 2 it comes earlier, giving -1, because the section decides
  // before the row.
  const Case kCases[] = {
      {"same", NSIndexPath::forRow(4, 1), true, 0},
      {"earlier row", NSIndexPath::forRow(3, 1), false, 1},
      {"later section", NSIndexPath::forRow(0, 2), false, -1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgSend<BOOL>(p, "isEqual:"_sel, row.other), row.equal);
    EXPECT_EQ(msgSend<long long>(p, "compare:"_sel, row.other), row.order);
    // Equal paths must hash alike or dictionary lookups would miss them. Unequal paths may share a
    // hash, so nothing is asked of the other rows.
    if (row.equal) {
      EXPECT_EQ(msgSend<NSUInteger>(p, "hash"_sel), msgSend<NSUInteger>(row.other, "hash"_sel));
    }
  }
  // An index path works as a dictionary key.
  Ref<NSMutableDictionary> d = NSMutableDictionary::make();
  d->set(p, "cell"_ns);
  // The lookup uses a path requested separately from the stored key, so it depends on hash and
  // isEqual: agreeing as checked above.
  EXPECT_EQ(d->get(NSIndexPath::forRow(4, 1)), "cell"_ns);
}

}  // namespace
