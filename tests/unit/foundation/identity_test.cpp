/*
 * Checks UUIDs, dates and the main bundle, mostly by sending them messages as client code would.
 * UUIDs are tested for the layout of generated text and for strict parsing, dates for agreement
 * between two epochs. The bundle tests write a process-wide identifier with
 * NSBundleSetMainBundleIdentifier and read it back, so both set it to null at the end to leave
 * nothing behind for later tests.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <thread>

#include "foundation/Foundation.h"

namespace {

TEST(NSUUIDs, AreVersion4InUpperCaseText) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    Ref<NSUUID> u = msgSend<Ref<NSUUID>>(NSUUID::cls(), "UUID"_sel);
    std::string s = msgSend<Ref<NSString>>(u, "UUIDString"_sel)->str();
    ASSERT_EQ(s.size(), 36u);
    for (size_t k = 0; k < s.size(); ++k) {
      // 32 hex digits in groups of 8, 4, 4, 4 and 12 with four dashes make 36 characters. The
      // dashes fall at 8, 8 + 1 + 4 = 13, then 18 and 23.
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        ASSERT_EQ(s[k], '-') << s;
      } else {
        ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(s[k])) &&
                    !std::islower(static_cast<unsigned char>(s[k])))
            << s;
      }
    }
    EXPECT_EQ(s[14], '4') << s;                                          // version
    // The top two bits of this digit are 10, which leaves 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos) << s;  // variant
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 200u);
  Ref<> viaInit = msgSend<Ref<>>(msgSend<Ref<>>(NSUUID::cls(), "alloc"_sel), "init"_sel);
  EXPECT_EQ(NSDescription(viaInit).size(), 36u);
}

TEST(NSUUIDs, ParseTextForms) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;  // UUIDString, or nullptr for nil
  };
  // The misplaced dash row still has 36 characters and four dashes, so a length check alone would
  // let it through.
  const Case kCases[] = {
      {"upper case", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
       "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
      {"lower case accepted", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
       "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
      {"too short", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", nullptr},
      {"too long", "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", nullptr},
      {"no dashes", "E621E1F8C36C495A93FC0C247A3E6E5F", nullptr},
      {"dash misplaced", "E621E1F-8C36C-495A-93FC-0C247A3E6E5F", nullptr},
      {"not hex", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", nullptr},
      {"empty", "", nullptr},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<> raw = msgSend<Ref<>>(NSUUID::cls(), "alloc"_sel);
    Ref<NSUUID> u = msgSend<Ref<NSUUID>>(raw, "initWithUUIDString:"_sel, NSString::make(row.text));
    // A refused text makes the initialiser answer nil. The row ends here because u must not be
    // dereferenced.
    if (!row.expected) {
      EXPECT_FALSE(u);
      continue;
    }
    ASSERT_TRUE(u);
    EXPECT_EQ(u->text(), row.expected);
    EXPECT_TRUE(msgSend<BOOL>(u, "isEqual:"_sel, NSUUID::parse(row.expected)));
  }
  Ref<> raw = msgSend<Ref<>>(NSUUID::cls(), "alloc"_sel);
  EXPECT_FALSE(msgSend<Ref<>>(raw, "initWithUUIDString:"_sel, nil));
}

TEST(NSDates, CountSecondsFromTheReferenceDate) {
  // One day and half a second after 2001-01-01 00:00:00 UTC, which is itself 978307200 seconds
  // after the start of 1970. Doubles hold these sums exactly, so they are compared without a
  // tolerance. The description drops the half second.
  Ref<NSDate> d =
      msgSend<Ref<NSDate>>(NSDate::cls(), "dateWithTimeIntervalSinceReferenceDate:"_sel, 86400.5);
  EXPECT_EQ(msgSend<double>(d, "timeIntervalSinceReferenceDate"_sel), 86400.5);
  EXPECT_EQ(msgSend<double>(d, "timeIntervalSince1970"_sel), 978307200.0 + 86400.5);
  EXPECT_EQ(NSDescription(d), "2001-01-02 00:00:00 +0000");
  Ref<NSDate> same = msgSend<Ref<NSDate>>(NSDate::cls(), "dateWithTimeIntervalSince1970:"_sel,
                                          978307200.0 + 86400.5);
  EXPECT_TRUE(msgSend<BOOL>(d, "isEqual:"_sel, same));
  EXPECT_EQ(msgSend<NSUInteger>(d, "hash"_sel), msgSend<NSUInteger>(same, "hash"_sel));
  Ref<NSDate> now = msgSend<Ref<NSDate>>(NSDate::cls(), "date"_sel);
  // Any day after this code was written, and not in the far future.
  EXPECT_GT(now->seconds, 788918400.0);   // 2026-01-01
  EXPECT_LT(now->seconds, 3155760000.0);  // 2101
  EXPECT_EQ(msgSend<long long>(d, "compare:"_sel, now), -1);
  EXPECT_EQ(msgSend<long long>(now, "compare:"_sel, d), 1);
}

TEST(NSBundles, MainBundleIdentifierIsReadAfreshEachTime) {
  Ref<NSBundle> main = msgSend<Ref<NSBundle>>(NSBundle::cls(), "mainBundle"_sel);
  ASSERT_TRUE(main);
  EXPECT_EQ(msgSend<Ref<>>(NSBundle::cls(), "mainBundle"_sel).get(), static_cast<id>(main.get()));
  NSBundleSetMainBundleIdentifier(nullptr);
  EXPECT_FALSE(msgSend<Ref<>>(main, "bundleIdentifier"_sel));
  // The same bundle object is kept while the identifier changes, so a value cached in it on first
  // use would fail here.
  NSBundleSetMainBundleIdentifier("com.anghami.anghami");
  EXPECT_EQ(NSDescription(msgSend<Ref<>>(main, "bundleIdentifier"_sel)), "com.anghami.anghami");
  EXPECT_EQ(NSDescription(
                msgSend<Ref<>>(main, "objectForInfoDictionaryKey:"_sel, "CFBundleIdentifier"_ns)),
            "com.anghami.anghami");
  NSBundleSetMainBundleIdentifier("com.spotify.client");
  EXPECT_EQ(NSDescription(msgSend<Ref<>>(main, "bundleIdentifier"_sel)), "com.spotify.client");
  NSBundleSetMainBundleIdentifier(nullptr);
}

TEST(NSBundles, IdentifierMayChangeWhileOtherThreadsReadIt) {
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      Ref<NSString> s = NSBundleMainBundleIdentifier();
      if (s) {
        EXPECT_TRUE(s->str() == "a.b" || s->str() == "c.d");
      }
    }
  });
  // Even i writes c.d and odd i writes a.b, so the reader may see nil before the first write and
  // after that one of the two, not a mixture.
  for (int i = 0; i < 2000; ++i) NSBundleSetMainBundleIdentifier(i % 2 ? "a.b" : "c.d");
  stop = true;
  // The thread holds a reference to stop and must end before this function returns; destroying a
  // std::thread that is still joinable terminates the process.
  reader.join();
  NSBundleSetMainBundleIdentifier(nullptr);
}

}  // namespace
