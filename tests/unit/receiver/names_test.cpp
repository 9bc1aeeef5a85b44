// The receiver's names and addresses: `--http` values, the loopback rule,
// and the MPRIS bus name of a bundle identifier.
#include <gtest/gtest.h>

#include "tools/ondeck-receiver/listen_address.h"
#include "tools/ondeck-receiver/mpris.h"

namespace {

// A row with a null host expects a refusal, and its why is a fragment the reason must contain.
// Port 0 is accepted, 65536 is one past the largest port, and "::1:8080" is refused because its
// last colon could belong to the address or start the port.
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
    std::string why;
    std::optional<receiver::ListenAddress> a = receiver::parseListenAddress(row.text, &why);
    if (!row.host) {
      EXPECT_FALSE(a);
      EXPECT_NE(why.find(row.why), std::string::npos) << why;
      // A refused row has no address to look at, so it must leave before the assertion that would
      // end the whole test.
      continue;
    }
    ASSERT_TRUE(a) << why;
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
  // An IPv6 address needs brackets in a URL, where a bare colon would start the port.
  EXPECT_EQ(receiver::urlHost("::1"), "[::1]");
  EXPECT_EQ(receiver::urlHost("127.0.0.1"), "127.0.0.1");
}

TEST(MprisBusName, IsTheBundleIdentifierMadeSafeForTheBus) {
  struct Row {
    const char* bundle;
    const char* name;
  };
  // A character the bus refuses becomes an underscore, an element starting with a digit gets one
  // in front, and an empty element becomes a lone one: "a..b" turns into "a._.b".
  const Row kCases[] = {
      {"com.spotify.client", "org.mpris.MediaPlayer2.ondeck.com.spotify.client"},
      {"com.Saavn.Saavn", "org.mpris.MediaPlayer2.ondeck.com.Saavn.Saavn"},
      {"com.my-app.x", "org.mpris.MediaPlayer2.ondeck.com.my_app.x"},
      {"fm.7digital.app", "org.mpris.MediaPlayer2.ondeck.fm._7digital.app"},
      {"a..b", "org.mpris.MediaPlayer2.ondeck.a._.b"},
      {"", "org.mpris.MediaPlayer2.ondeck._"},
      {"tab\there", "org.mpris.MediaPlayer2.ondeck.tab_here"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.bundle);
    EXPECT_EQ(receiver::busNameFor(row.bundle), row.name);
  }
  // 400 characters plus the prefix overrun D-Bus's limit of 255 for a name, so the result must be
  // cut to exactly that length.
  EXPECT_EQ(receiver::busNameFor(std::string(400, 'a')).size(), 255u);
}

}  // namespace
