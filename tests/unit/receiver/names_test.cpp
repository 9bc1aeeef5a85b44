// The receiver's names and addresses: `--http` values, the loopback rule,
// and the MPRIS bus name of a bundle identifier.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tools/ondeck-receiver/listen_address.h"
#include "tools/ondeck-receiver/mpris.h"

namespace {

// Runs tables of input through the functions that read a listen address, tell loopback hosts from
// others, and turn a bundle identifier into a bus name. A refused address must give a reason
// containing the row's `why`; the loop then moves on, as there is no parsed value to look at. Bus
// names are checked in two ways: short ones against exact text, long ones against the rules in
// validBusName() and against each other.
TEST(ListenAddress, ParsesThePortWithAnOptionalAddress) {
  struct Row {
    const char* text;
    const char* host;  // null: refused
    int port;
    const char* why;  // part of the reason when refused
  };
  const Row kCases[] = {
      {"8080", "127.0.0.1", 8080, ""},
      {"0", "127.0.0.1", 0, ""},
      {"localhost:9000", "localhost", 9000, ""},
      {"0.0.0.0:80", "0.0.0.0", 80, ""},
      {"[::1]:8080", "::1", 8080, ""},
      // Refused:
      {"", nullptr, 0, "port must be a number"},
      {"http", nullptr, 0, "not 'http'"},
      {"65536", nullptr, 0, "0 to 65535"},
      {"-1", nullptr, 0, "0 to 65535"},
      {"127.0.0.1:", nullptr, 0, "not ''"},
      {":8080", nullptr, 0, "is empty"},
      {"::1:8080", nullptr, 0, "in brackets"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.text);
    platform::Result<receiver::ListenAddress> a = receiver::parseListenAddress(row.text);
    if (!row.host) {
      ASSERT_FALSE(a);
      EXPECT_NE(a.error().reason.find(row.why), std::string::npos) << a.error().reason;
      continue;
    }
    ASSERT_TRUE(a) << a.error().reason;
    EXPECT_EQ(a->host, row.host);
    EXPECT_EQ(a->port, row.port);
  }
}

TEST(ListenAddress, OnlyLoopbackAddressesAreThisMachinesAlone) {
  for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "::1"}) {
    EXPECT_TRUE(receiver::isLoopback(host)) << host;
  }
  for (const char* host : {"0.0.0.0", "192.168.1.2", "::", "example.org", "128.0.0.1"}) {
    EXPECT_FALSE(receiver::isLoopback(host)) << host;
  }
  // An IPv6 host needs brackets in a URL, or its colons would be taken for the one before the
  // port.
  EXPECT_EQ(receiver::urlHost("::1"), "[::1]");
  EXPECT_EQ(receiver::urlHost("127.0.0.1"), "127.0.0.1");
}

TEST(MprisBusName, IsAValidNameOfItsOwnForEveryBundleIdentifier) {
  struct Row {
    const char* bundle;
    const char* name;
  };
  // A byte that may not stand in a name becomes `_` and its two hex digits: `_` is 0x5F, so my_app
  // gives my_5Fapp. A digit is escaped only where it would begin an element, and an empty element
  // becomes a lone `_`. Escaping `_` itself keeps these forms from clashing with an identifier
  // that already contains them.
  const Row kCases[] = {
      {"com.spotify.client", "org.mpris.MediaPlayer2.ondeck.com.spotify.client"},
      {"com.Saavn.Saavn", "org.mpris.MediaPlayer2.ondeck.com.Saavn.Saavn"},
      {"com.my-app.x", "org.mpris.MediaPlayer2.ondeck.com.my-app.x"},
      {"com.my_app.x", "org.mpris.MediaPlayer2.ondeck.com.my_5Fapp.x"},
      {"fm.7digital.app", "org.mpris.MediaPlayer2.ondeck.fm._37digital.app"},
      {"a..b", "org.mpris.MediaPlayer2.ondeck.a._.b"},
      {"", "org.mpris.MediaPlayer2.ondeck._"},
      {"tab\there", "org.mpris.MediaPlayer2.ondeck.tab_09here"},
      {"caf\xc3\xa9", "org.mpris.MediaPlayer2.ondeck.caf_C3_A9"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.bundle);
    EXPECT_EQ(receiver::busNameFor(row.bundle), row.name);
  }
}

// What the bus daemon takes as a well-known name.
bool validBusName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.front() == '.' || name.back() == '.') return false;
  size_t elements = 0;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('.', start);
    // For the last element `end` is npos, and substr() then takes all that is left.
    std::string element = name.substr(start, end == std::string::npos ? end : end - start);
    if (element.empty() || std::isdigit(static_cast<unsigned char>(element[0]))) return false;
    for (unsigned char c : element) {
      if (!std::isalnum(c) && c != '_' && c != '-') return false;
    }
    ++elements;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return elements >= 2;
}

TEST(MprisBusName, LongIdentifiersStayValidAndApart) {
  // Cuts that used to end on a dot or inside an escape, and identifiers
  // alike up to their last characters.
  std::vector<std::string> bundles;
  // The prefix "org.mpris.MediaPlayer2.ondeck." has 30 characters, so 225 plain ones make exactly
  // 255, the longest name allowed, and 226 are one too many. Dots and underscores grow when
  // escaped and pass the limit sooner.
  for (size_t length : {224u, 225u, 226u, 230u, 240u, 300u}) {
    for (char filler : {'a', '.', '_', '-'}) {
      std::string b(length, filler);
      b[0] = 'x';
      bundles.push_back(b);
      bundles.push_back(b + "1");
      bundles.push_back(b + "2");
    }
  }
  // Short elements, so that the cut falls on a dot in one of them.
  for (size_t shift : {1u, 2u}) {
    // A shift of 1 puts the dots at odd positions and a shift of 2 at even ones, so a cut at any
    // position meets a dot in one of the two.
    std::string b(shift, 'x');
    while (b.size() < 260) b += ".a";
    bundles.push_back(b);
  }
  std::set<std::string> names;
  for (const std::string& b : bundles) {
    SCOPED_TRACE(b);
    std::string name = receiver::busNameFor(b);
    EXPECT_TRUE(validBusName(name)) << name;
    names.insert(name);
  }
  // The set keeps equal names once, so the sizes match only if each identifier got its own name.
  // The identifiers above must therefore all differ too.
  EXPECT_EQ(names.size(), bundles.size()) << "two identifiers share a name";
}

}  // namespace
