// `ondeck demo --serve`: the demo's receiver serves its web view, the apps
// keep running after their sessions, a request from the page reaches them,
// and Ctrl-C ends it all cleanly.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::programPath;

// Reads the demo's timeline until a line contains `text`; the line, or
// nullopt at the deadline or when a line with `tooLate` comes first.
std::optional<std::string> lineWith(ChildProcess& demo, const std::string& text,
                                    const std::string& tooLate = "") {
  auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    std::optional<std::string> line = demo.readLine(left);
    if (!line) return std::nullopt;
    if (line->find(text) != std::string::npos) return line;
    if (!tooLate.empty() && line->find(tooLate) != std::string::npos) return std::nullopt;
  }
  return std::nullopt;
}

TEST(DemoServe, ServesTheWebViewAndKeepsTheAppsRunningUntilCtrlC) {
  ChildProcess::Options o;
  o.unsetEnv = {"DBUS_SESSION_BUS_ADDRESS"};  // the demo starts its own bus
  ChildProcess demo(programPath("ondeck"), {"demo", "--serve", "--app", "com.spotify.client"}, o);
  EXPECT_TRUE(lineWith(demo, "the live page is on http://127.0.0.1:", "launched"))
      << "the demo says where the page is before the apps start";
  std::optional<std::string> open = lineWith(demo, "open http://127.0.0.1:");
  ASSERT_TRUE(open) << "the demo says where the page is";
  size_t at = open->find("http://127.0.0.1:") + 17;
  int port = std::stoi(open->substr(at));

  httplib::Client page("127.0.0.1", port);
  httplib::Result apps = page.Get("/api/apps");
  ASSERT_TRUE(apps);
  nlohmann::json cards = nlohmann::json::parse(apps->body);
  ASSERT_EQ(cards.size(), 1u) << cards;
  EXPECT_EQ(cards[0]["name"], "Spotify");
  std::string title = cards[0]["title"];

  // After its session the app still runs: Send again reaches it, and the
  // demo shows what it sent.
  httplib::Result asked = page.Post("/api/apps/com.spotify.client/update", "", "text/plain");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->status, 202) << asked->body;
  EXPECT_TRUE(lineWith(demo, "Spotify   next up  \"" + title + "\""));

  demo.kill(SIGINT);
  std::optional<std::string> summary = lineWith(demo, "demo: all ");
  ASSERT_TRUE(summary);
  EXPECT_NE(summary->find("expected upcoming tracks arrived"), std::string::npos) << *summary;
  EXPECT_EQ(demo.wait(15s), 0);
  EXPECT_FALSE(page.Get("/api/apps")) << "the receiver has stopped";
}

}  // namespace
