// The web view's JSON API and its refusals, served in this process on a
// free loopback port, with the control notifications caught instead of
// posted.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/ondeck-receiver/board.h"
#include "tools/ondeck-receiver/requests.h"
#include "tools/ondeck-receiver/web_view.h"

namespace {

using receiver::Board;
using receiver::Control;
using receiver::Png;
using receiver::WebView;

// The eight-byte PNG signature and three arbitrary bytes, 11 in all: no whole picture, but enough
// to see that the bytes come back unchanged. It is shared and const, so handing it to the board
// cannot alter what the tests compare with.
const Png kArtwork = std::make_shared<const std::vector<uint8_t>>(
    std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3});

// A track event with the fields these tests need; a test adds optional ones, such as "artwork" or
// "skipable", to the returned object before recording it.
nlohmann::json next(const std::string& app, const std::string& title) {
  return {{"event", "next"}, {"app", app}, {"title", title}, {"subtitle", "Artist"}};
}

class WebViewApi : public ::testing::Test {
 protected:
  void SetUp() override {
    receiver::Requests::Options r;
    // The view answers on its own threads, so a notification may be noted while the test thread
    // reads the list; hence the lock. Returning true reports each one as posted, which lets the
    // tests see what happens after a successful post.
    r.post = [this](Control c, std::string_view app) {
      std::lock_guard lock(mutex);
      posted.push_back(receiver::controlName(c, app));
      return true;
    };
    r.followUp = std::chrono::hours(1);  // no follow-up during the test
    requests = std::make_unique<receiver::Requests>(board, r);
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The number is
    // known only once start() has succeeded, which is why the client is made last.
    web = std::make_unique<WebView>(board, *requests, WebView::Options{{"127.0.0.1", 0}});
    platform::Result<void> started = web->start();
    // A fatal failure here leaves SetUp and keeps GoogleTest from running the test body, so no
    // test meets the null client.
    ASSERT_TRUE(started) << started.error().reason;
    client = std::make_unique<httplib::Client>("127.0.0.1", web->port());
  }

  // Returns a copy made under the lock, so the caller can compare it at leisure while the view
  // goes on running.
  std::vector<std::string> postedNames() {
    std::lock_guard lock(mutex);
    return posted;
  }

  // Status and the "error" of the JSON body, for a POST with these headers.
  std::pair<int, std::string> post(const std::string& path, httplib::Headers headers = {},
                                   const std::string& body = "") {
    httplib::Result r = client->Post(path.c_str(), headers, body, "text/plain");
    // Status 0 matches no expected status, so a lost connection shows up as a failed row rather
    // than a crash.
    if (!r) return {0, "no answer"};
    // With exceptions turned off, a body that is not JSON parses to a discarded value, which is no
    // object; the raw body is then returned in place of the error. An object without "error" gives
    // an empty string.
    nlohmann::json j = nlohmann::json::parse(r->body, nullptr, false);
    return {r->status, j.is_object() ? j.value("error", "") : r->body};
  }

  // Members are destroyed in reverse order: the client, the view and the requests go before the
  // mutex, the list and the board they use. Keep the board first and the view after the requests.
  Board board;
  std::mutex mutex;
  std::vector<std::string> posted;  // guarded by mutex
  std::unique_ptr<receiver::Requests> requests;
  std::unique_ptr<WebView> web;
  std::unique_ptr<httplib::Client> client;
  std::atomic<int> received_{0};  // set once the event stream has sent something
};

TEST_F(WebViewApi, ListsTheCardsNewestFirstAndServesTheArtworkAsItCame) {
  board.record(next("com.spotify.client", "Old"), nullptr);
  nlohmann::json withArt = next("com.anghami.anghami", "New");
  // The size agrees with the 11 bytes recorded alongside, while 4 by 3 is merely stated by the
  // event; the listing is expected to repeat that width.
  withArt["artwork"] = {{"bytes", kArtwork->size()}, {"width", 4}, {"height", 3}};
  board.record(withArt, kArtwork);
  board.record({{"event", "none"}, {"app", "com.deezer.Deezer"}}, nullptr);

  httplib::Result r = client->Get("/api/apps");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  nlohmann::json apps = nlohmann::json::parse(r->body);
  // Three apps, three cards, in reverse order of recording: Deezer comes first although its event
  // only says that nothing is upcoming.
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_EQ(apps[0]["app"], "com.deezer.Deezer");
  EXPECT_EQ(apps[0]["upcoming"], false);
  EXPECT_EQ(apps[0]["name"], "Deezer");
  EXPECT_EQ(apps[1]["title"], "New");
  EXPECT_EQ(apps[1]["artwork"]["width"], 4);
  EXPECT_EQ(apps[2]["name"], "Spotify");
  EXPECT_FALSE(apps[2].contains("artwork"));

  // An event that is not a track (here: an error) leaves the app's card as
  // it was.
  board.record({{"event", "error"},
                {"message", "handleIncomingNextTrackMessage:"},
                {"app", "com.anghami.anghami"},
                {"reason", "artwork is not a PNG image"}},
               nullptr);
  r = client->Get("/api/apps");
  ASSERT_TRUE(r);
  // Comparing the whole array shows that the error changed neither the card's contents nor its
  // place in the order.
  EXPECT_EQ(nlohmann::json::parse(r->body), apps);

  // The address comes from the listing fetched before the error event, so this also shows that it
  // still leads to the picture afterwards.
  r = client->Get(apps[1]["artwork"]["url"].get<std::string>().c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
  // Built from iterators, not from a C string, so the comparison covers all 11 bytes, whatever
  // their values.
  EXPECT_EQ(r->body, std::string(kArtwork->begin(), kArtwork->end()));

  r = client->Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The page must subscribe to the same path that the streaming test reads, or it would not follow
  // changes.
  EXPECT_NE(r->body.find("EventSource(\"/api/events\")"), std::string::npos);
  EXPECT_NE(r->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
            std::string::npos);
}

TEST_F(WebViewApi, PostsTheControlNotificationsAndRefusesWhatItCannotDo) {
  board.record(next("com.spotify.client", "Song"), nullptr);
  nlohmann::json fixed = next("com.example.radio", "Live");
  fixed["skipable"] = false;
  board.record(fixed, nullptr);
  board.record(next("com.soundcloud.TouchApp", "Set"), nullptr);
  board.record({{"event", "none"}, {"app", "com.deezer.Deezer"}}, nullptr);
  // An origin includes the port, and this one is chosen at run time, so the string cannot be a
  // constant in the table.
  std::string self = "http://127.0.0.1:" + std::to_string(web->port());

  struct Row {
    const char* name;
    std::string path;
    httplib::Headers headers;
    std::string body;
    int status;
    const char* says;  // part of the error; empty for success
  };
  // The rows share one board and one set of requests, so their order matters. The accepted skip in
  // the first row causes the conflicts in the next two, and Deezer's accepted update causes the
  // one after it. Rows that expect a different refusal for Spotify also run while its skip is
  // still waiting, so they show which check answers first: a foreign origin gives 403, not 409.
  const Row kCases[] = {
      {"skip", "/api/apps/com.spotify.client/skip", {}, "", 202, ""},
      {"a second skip of the same track while the first waits",
       "/api/apps/com.spotify.client/skip",
       {},
       "",
       409,
       "a skip of 'Song' is already asked for; waiting for Spotify to answer"},
      {"Send again while the skip waits",
       "/api/apps/com.spotify.client/update",
       {},
       "",
       409,
       "waiting for Spotify to answer"},
      {"update from the page itself",
       "/api/apps/com.deezer.Deezer/update",
       {{"Origin", self}},
       "",
       202,
       ""},
      {"a second update while the first waits",
       "/api/apps/com.deezer.Deezer/update",
       {},
       "",
       409,
       "Deezer was asked to send again; waiting for its answer"},
      {"another site's page",
       "/api/apps/com.spotify.client/skip",
       {{"Origin", "http://elsewhere.example"}},
       "",
       403,
       "another site"},
      {"a page without an origin",
       "/api/apps/com.spotify.client/skip",
       {{"Origin", "null"}},
       "",
       403,
       "another site"},
      {"a Host that is not this machine",
       "/api/apps/com.spotify.client/skip",
       {{"Host", "rebound.example:80"}},
       "",
       403,
       "Host"},
      {"an app that never sent", "/api/apps/com.nobody/skip", {}, "", 404, "no app com.nobody"},
      {"a bundle that is no bundle", "/api/apps/a%20b/skip", {}, "", 400, "not a bundle"},
      {"a track that may not be skipped",
       "/api/apps/com.example.radio/skip",
       {},
       "",
       409,
       "may not be skipped"},
      {"an app that takes no skips",
       "/api/apps/com.soundcloud.TouchApp/skip",
       {},
       "",
       409,
       "does not take skip"},
      {"nothing to skip", "/api/apps/com.deezer.Deezer/skip", {}, "", 409, "no upcoming track"},
      {"a body too large",
       "/api/apps/com.spotify.client/update",
       {},
       std::string(20000, 'x'),
       413,
       "too large"},
      {"an API that is not there", "/api/apps/com.spotify.client/dance", {}, "", 404, "no such"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    auto [status, error] = post(row.path, row.headers, row.body);
    EXPECT_EQ(status, row.status);
    // Accepted rows have no error text to look for; their status says enough.
    if (*row.says) {
      EXPECT_NE(error.find(row.says), std::string::npos) << error;
    }
  }
  // Of the 15 rows two expect 202, and the list holds their notifications in the order they were
  // accepted. A refusal that still posted something would add an entry here.
  EXPECT_EQ(postedNames(),
            (std::vector<std::string>{"se.quillstone.ondeck/skipNext/com.spotify.client",
                                      "se.quillstone.ondeck/manualUpdate/com.deezer.Deezer"}))
      << "only the two accepted requests were posted";

  // Once the app answers (its next track), the card takes a skip again.
  board.record(next("com.spotify.client", "Next song"), nullptr);
  EXPECT_EQ(post("/api/apps/com.spotify.client/skip").first, 202);

  // The path exists but takes only POST, so the answer is 405 and not the 404 given for an unknown
  // action.
  httplib::Result r = client->Get("/api/apps/com.spotify.client/skip");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 405);
  // Spotify is a known app whose events came without a picture, so the refusal is about the
  // artwork and not the app.
  r = client->Get("/api/apps/com.spotify.client/artwork.png");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_NE(r->body.find("sent no artwork"), std::string::npos);
}

TEST_F(WebViewApi, StreamsTheCardsOnConnectingAndAfterEachChange) {
  board.record(next("com.spotify.client", "First"), nullptr);
  std::string received;
  // This thread touches only the atomic flag and the board. The received text stays with the test
  // thread, where the client runs its callback, and so needs no lock.
  std::thread later([this] {
    // Recorded once the stream has sent what it had: the stream's first
    // chunk is written before this waits out.
    while (received_.load() == 0) std::this_thread::yield();
    board.record(next("com.spotify.client", "Second"), nullptr);
  });
  httplib::Result r = client->Get("/api/events", [&](const char* data, size_t n) {
    // Chunks may end anywhere, so the search runs over all the text so far; a title split between
    // two chunks is still found.
    received.append(data, n);
    received_.store(1);
    // Returning false makes the client drop the endless stream. Get then reports a cancelled
    // request, so its result is not checked.
    return received.find("Second") == std::string::npos;  // stop once it came
  });
  later.join();
  // In an event stream this line tells the browser to wait 1000 ms before reconnecting.
  EXPECT_NE(received.find("retry: 1000\n"), std::string::npos);
  size_t first = received.find("event: apps\ndata: [{");
  ASSERT_NE(first, std::string::npos) << received;
  EXPECT_NE(received.find("\"First\""), std::string::npos);
  EXPECT_GT(received.find("\"Second\""), received.find("\"First\"")) << received;
}

// Pages opened at once, before the view has answered anything: each gets the
// cards. (Under ThreadSanitizer, also that the workers' first requests at
// once are free of races.)
TEST_F(WebViewApi, AnswersEveryPageOfABurstAtItsStart) {
  board.record(next("com.spotify.client", "Song"), nullptr);
  constexpr int kPages = 8;
  // A starting gate: each thread counts itself in and spins until all eight have arrived, so that
  // the requests go out as close together as possible.
  std::atomic<int> ready{0};
  // Sized in advance, so each thread writes its own element without a lock and nothing is
  // reallocated; the elements are read only after the joins.
  std::vector<std::string> bodies(kPages);
  std::vector<std::thread> pages;
  for (int i = 0; i < kPages; ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    pages.emplace_back([&, i] {
      httplib::Client page("127.0.0.1", web->port());
      ++ready;
      while (ready.load() < kPages) std::this_thread::yield();
      httplib::Result r = page.Get("/api/apps");
      bodies[i] = r ? std::to_string(r->status) + " " + r->body : "no answer";
    });
  }
  for (std::thread& t : pages) t.join();
  for (const std::string& body : bodies) {
    EXPECT_EQ(body.substr(0, 4), "200 ") << body;
    EXPECT_NE(body.find("\"Song\""), std::string::npos) << body;
  }
}

}  // namespace
