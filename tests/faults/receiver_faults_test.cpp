// The receiver attacked as a hostile local user would: any process on the
// session bus sending as many apps as it likes, any local web client
// holding connections, flooding headers or dropping event streams, a
// planted file in the artwork folder, a reader that went. Each case checks
// what a person would see: the real app's track arrives with its artwork,
// the page answers, the receiver's descriptors and memory stay bounded.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "support/process/app_processes.h"
#include "support/process/process_status.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "uikit/UIImage.h"
#include "uikit/artwork_generator.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::ChildProcess;
using testsupport::programPath;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The program's private bus is set up in faults_test.cpp.

constexpr const char* kPlayerPrefix = "org.mpris.MediaPlayer2.ondeck.";

// The receiver with these arguments. Its output is read all along, so that
// it never waits for this test to read; its notes on standard error are
// kept apart from its events.
process::ReceiverProcess::Options receiverWith(std::vector<std::string> args) {
  return {.args = std::move(args),
          .child = {.mergeStderr = true},
          .readyWithin = 20s,
          .output = process::ReceiverProcess::Output::kReadAlong};
}

Ref<NSData> artworkPng(const char* seed) {
  return UIImagePNGRepresentation(uikit::makeArtwork(seed, 16, 16, 1.0));
}

// Sends a next-track message as `app` would, waiting for the answer (or,
// with `wait` false, without); whether it was answered in time.
bool sendAs(const std::string& app, const std::string& title, id artwork = nil, bool wait = true) {
  static id const center =
      msgSend<Ref<>>(ODCenter::cls(), "centerNamed:"_sel, "se.quillstone.ondeck"_ns).detach();
  Ref<NSMutableDictionary> metadata = NSMutableDictionary::make();
  metadata->set("title"_ns, NSString::make(title));
  if (artwork) metadata->set("artwork"_ns, artwork);
  Ref<NSDictionary> message =
      NSDictionary::of({{"app"_ns, NSString::make(app)}, {"metadata"_ns, metadata}});
  if (!wait) {
    msgSend<void>(center, "callExternalVoidMethod:withArguments:"_sel,
                  "handleIncomingNextTrackMessage:"_sel, message.get());
    return true;
  }
  (void)msgSend<Ref<>>(center, "callExternalMethod:withArguments:"_sel,
                       "handleIncomingNextTrackMessage:"_sel, message.get());
  return !ipc::lastCallTimedOut();
}

// The well-known names on the bus that start with `prefix`.
std::set<std::string> busNames(const std::string& prefix) {
  std::set<std::string> names;
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return names;
  char** list = nullptr;
  if (sd_bus_list_names(bus, &list, nullptr) >= 0 && list) {
    for (char** n = list; *n; ++n) {
      if (std::string_view(*n).starts_with(prefix)) names.insert(*n);
      free(*n);
    }
    free(list);
  }
  sd_bus_flush_close_unref(bus);
  return names;
}

// Waits until `done` holds; false when the deadline passes first.
template <class F>
bool eventually(F&& done, std::chrono::milliseconds deadline = 20s) {
  auto end = Clock::now() + deadline;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// What the connection says until it closes or the deadline passes.
std::string readAnswer(int fd, std::chrono::milliseconds deadline = 10s) {
  timeval tv{static_cast<time_t>(deadline.count() / 1000),
             static_cast<suseconds_t>(deadline.count() % 1000 * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string answer;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, n);
  return answer;
}

class ReceiverFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ipc::setCallTimeout(10s);
    ipc::expectReceiver();  // each test starts a receiver before it sends
  }
  void TearDown() override { ipc::setCallTimeout(ipc::kDefaultCallTimeout); }
};

TEST_F(ReceiverFaults, ThousandsOfIdentifiersUnderMprisKeepTheDescriptorsAndTheRealAppsArtwork) {
  testsupport::TempDir art;
  process::ReceiverProcess receiver(receiverWith({"--mpris", "--artwork-dir", art.path()}));
  ASSERT_TRUE(receiver.ready());
  // Each new identifier used to cost the receiver a bus connection for
  // good: about a thousand of them exhausted a desktop's descriptors.
  constexpr int kIdentifiers = 1100;
  for (int i = 0; i < kIdentifiers; ++i) {
    ASSERT_TRUE(sendAs("com.flood.app" + std::to_string(i), "t")) << i;
  }
  // The newest gets its player once the players before it are settled.
  std::string newest =
      std::string(kPlayerPrefix) + "com.flood.app" + std::to_string(kIdentifiers - 1);
  EXPECT_TRUE(eventually([&] { return busNames(newest).count(newest) == 1; }));
  EXPECT_LT(process::openDescriptors(receiver.pid()), 150u);
  EXPECT_LE(busNames(kPlayerPrefix).size(), 32u) << "the players are bounded";

  ASSERT_TRUE(sendAs("com.spotify.client", "Real", artworkPng("real")));
  json e = receiver.nextOf("com.spotify.client");
  EXPECT_EQ(e.value("event", ""), "next") << e.dump();
  EXPECT_TRUE(fs::exists(e["artwork"].value("file", ""))) << e.dump();
  std::string spotify = std::string(kPlayerPrefix) + "com.spotify.client";
  EXPECT_TRUE(eventually([&] { return busNames(spotify).count(spotify) == 1; }));
}

TEST_F(ReceiverFaults, AnotherAppIsAnsweredAtOnceDuringABurstOfIdentifiers) {
  process::ReceiverProcess receiver(receiverWith({"--http", "0"}));
  ASSERT_TRUE(receiver.ready());
  // Pages open all along, as a person's would be.
  std::vector<std::unique_ptr<httplib::Client>> pages;
  std::vector<std::thread> readers;
  std::atomic<bool> stop{false};
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&, port = receiver.port()] {
      httplib::Client page("127.0.0.1", port);
      page.set_read_timeout(1s);
      while (!stop) page.Get("/api/events", [&](const char*, size_t) { return !stop.load(); });
    });
  }
  ASSERT_TRUE(sendAs("com.spotify.client", "Before"));
  // The burst is posted without waiting, as fast as the bus takes it; the
  // real app's calls go in between.
  constexpr int kIdentifiers = 6000;
  auto worst = Clock::duration::zero();
  for (int i = 0; i < kIdentifiers; ++i) {
    sendAs("com.burst.app" + std::to_string(i), "b", nil, false);
    if (i % 200 == 0) {
      auto start = Clock::now();
      EXPECT_TRUE(sendAs("com.spotify.client", "During " + std::to_string(i)));
      worst = std::max(worst, Clock::now() - start);
    }
  }
  ASSERT_TRUE(sendAs("com.spotify.client", "After"));
  json after;
  for (after = receiver.next(); !after.empty() && after.value("title", "") != "After";) {
    after = receiver.next();
  }
  EXPECT_FALSE(after.empty()) << "every track was printed";
  stop = true;
  for (std::thread& t : readers) t.join();
  // The apps give up waiting after 500 ms.
  EXPECT_LT(worst, 500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(worst).count()
                          << " ms";

  httplib::Client page("127.0.0.1", receiver.port());
  httplib::Result r = page.Get("/api/apps");
  ASSERT_TRUE(r);
  json apps = json::parse(r->body);
  EXPECT_LE(apps.size(), 100u) << "the cards are bounded";
  auto spotify = std::find_if(apps.begin(), apps.end(),
                              [](const json& c) { return c["app"] == "com.spotify.client"; });
  ASSERT_NE(spotify, apps.end()) << "the real app keeps its card";
  EXPECT_EQ((*spotify)["title"], "After");
}

// What the receiver may grow by while it refuses a header flood. The flood
// read on grew it by more than 128 MB; ThreadSanitizer's bookkeeping alone
// grows it by some tens of MB.
#if defined(__SANITIZE_THREAD__)
constexpr long kHeaderFloodGrowthKb = 64 * 1024;
#else
constexpr long kHeaderFloodGrowthKb = 16 * 1024;
#endif

TEST_F(ReceiverFaults, AHeaderFloodIsRefusedWithoutGrowingTheReceiver) {
  process::ReceiverProcess receiver(receiverWith({"--http", "0"}));
  ASSERT_TRUE(receiver.ready());
  long before = process::statusKb(receiver.pid(), "VmRSS");
  int fd = process::connectToLoopback(receiver.port());
  ASSERT_GE(fd, 0);
  std::string start =
      "GET /api/apps HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(receiver.port()) + "\r\n";
  ASSERT_GT(::send(fd, start.data(), start.size(), MSG_NOSIGNAL), 0);
  // Header lines until the receiver stops taking them (at most 64 MiB).
  std::string line = "X-Flood: " + std::string(4000, 'f') + "\r\n";
  size_t sent = 0;
  while (sent < (64u << 20)) {
    ssize_t n = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string answer = readAnswer(fd);
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 431")) << answer.substr(0, 200);
  EXPECT_LT(sent, 16u << 20) << "the receiver read on";
  EXPECT_LT(process::statusKb(receiver.pid(), "VmHWM") - before, kHeaderFloodGrowthKb);
}

TEST_F(ReceiverFaults, SlowConnectionsLeaveThePageAnsweringAndTheDescriptorsBounded) {
  process::ReceiverProcess receiver(receiverWith({"--http", "0"}));
  ASSERT_TRUE(receiver.ready());
  // Connections that send a header byte now and then, each holding a
  // worker, took every one of them; 1,100 took every descriptor.
  std::vector<int> slow;

  for (int i = 0; i < 1100; ++i) {
    int fd = process::connectToLoopback(receiver.port());
    if (fd < 0) continue;
    (void)!::send(fd, "GET / HTTP/1.1\r\nX", 17, MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(process::openDescriptors(receiver.pid()), 400u);
  auto start = Clock::now();
  httplib::Client page("127.0.0.1", receiver.port());
  page.set_read_timeout(20s);
  httplib::Result r = page.Get("/api/apps");
  auto took = Clock::now() - start;
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_LT(took, 2s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms";
  for (int fd : slow) ::close(fd);
}

TEST_F(ReceiverFaults, DroppedEventStreamsLetTheNextPageIn) {
  process::ReceiverProcess receiver(receiverWith({"--http", "0"}));
  ASSERT_TRUE(receiver.ready());
  ASSERT_TRUE(sendAs("com.spotify.client", "Song"));
  ASSERT_EQ(receiver.nextOf("com.spotify.client").value("title", ""), "Song");
  std::string request =
      "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(receiver.port()) + "\r\n\r\n";
  // Every stream there is, each reset once the cards came.
  for (int i = 0; i < 64; ++i) {
    int fd = process::connectToLoopback(receiver.port());
    ASSERT_GE(fd, 0);
    ASSERT_GT(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), 0);
    // The whole of the first event, so that the stream is left waiting;
    // or the refusal of a stream beyond those the view allows.
    timeval second{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
    std::string got;
    char buffer[4096];
    auto complete = [&] {
      if (got.starts_with("HTTP/1.1 200")) {
        return got.find("\"Song\"") != std::string::npos && got.ends_with("\n\n\r\n");
      }
      return got.find("\r\n\r\n") != std::string::npos;
    };
    while (!complete()) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
  }
  // A new page gets its stream within moments, not after 15 s.
  std::string answer;
  auto start = Clock::now();
  EXPECT_TRUE(eventually(
      [&] {
        int fd = process::connectToLoopback(receiver.port());
        (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        timeval second{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
        char buffer[64] = {};
        (void)!::recv(fd, buffer, sizeof buffer - 1, 0);
        ::close(fd);
        answer = buffer;
        return answer.starts_with("HTTP/1.1 200");
      },
      3s))
      << answer;
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST_F(ReceiverFaults, ArtworkFilesAreNewAndNeverWrittenThroughALink) {
  testsupport::TempDir art, elsewhere;
  std::string planted = elsewhere.path() + "/precious";
  std::ofstream(planted) << "precious";
  std::ofstream(art.path() + "/artwork-0001.png") << "an earlier run's";
  fs::create_symlink(planted, art.path() + "/artwork-0002.png");
  {
    process::ReceiverProcess receiver(receiverWith({"--artwork-dir", art.path()}));
    ASSERT_TRUE(receiver.ready());
    Ref<NSData> png = artworkPng("new");
    ASSERT_TRUE(sendAs("com.spotify.client", "New", png));
    json e = receiver.nextOf("com.spotify.client");
    std::string file = e["artwork"].value("file", "");
    EXPECT_EQ(file, art.path() + "/artwork-0003.png") << e.dump();
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              std::string(reinterpret_cast<const char*>(png->data()), png->length()));
  }
  std::ifstream earlier(art.path() + "/artwork-0001.png"), precious(planted);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier run's");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(precious), {}), "precious");
}

TEST_F(ReceiverFaults, ATrackWhoseArtworkCannotBeWrittenIsShownWithoutItsFileAndSaysWhy) {
  testsupport::TempDir root;
  std::string art = root.path() + "/art";
  fs::create_directory(art);
  process::ReceiverProcess receiver(receiverWith({"--artwork-dir", art, "--http", "0"}));
  ASSERT_TRUE(receiver.ready());
  fs::remove(art);  // the folder went while the receiver ran
  ASSERT_TRUE(sendAs("com.spotify.client", "Still a track", artworkPng("gone")));
  json e = receiver.nextOf("com.spotify.client");
  EXPECT_EQ(e.value("event", ""), "next") << e.dump();
  EXPECT_EQ(e.value("title", ""), "Still a track");
  EXPECT_FALSE(e["artwork"].contains("file"));
  EXPECT_NE(e["artwork"].value("fileError", "").find(art), std::string::npos) << e.dump();

  httplib::Client page("127.0.0.1", receiver.port());
  httplib::Result r = page.Get("/api/apps");
  ASSERT_TRUE(r);
  json card = json::parse(r->body).at(0);
  EXPECT_EQ(card["title"], "Still a track");
  EXPECT_TRUE(card.contains("artwork")) << "the picture is still shown";
  EXPECT_NE(card.value("problem", "").find("not saved"), std::string::npos) << card.dump();
}

TEST_F(ReceiverFaults, ATrackWhoseArtworkCannotBeDecodedIsShownWithAPlaceholderAndSaysWhy) {
  process::ReceiverProcess receiver(receiverWith({"--http", "0"}));
  ASSERT_TRUE(receiver.ready());
  Ref<NSData> notPng = NSData::make(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_TRUE(sendAs("com.spotify.client", "Still a track", notPng));
  json e = receiver.nextOf("com.spotify.client");
  EXPECT_EQ(e.value("event", ""), "error") << e.dump();
  EXPECT_EQ(e.value("reason", ""), "artwork is not a PNG image");

  httplib::Client page("127.0.0.1", receiver.port());
  httplib::Result r = page.Get("/api/apps");
  ASSERT_TRUE(r);
  json card = json::parse(r->body).at(0);
  EXPECT_EQ(card["title"], "Still a track") << "the track is still shown";
  EXPECT_FALSE(card.contains("artwork")) << "the page shows its placeholder";
  EXPECT_EQ(card.value("problem", ""), "artwork not shown: artwork is not a PNG image");
  EXPECT_TRUE(card.value("maySkip", false));
}

TEST_F(ReceiverFaults, AnAppThatHasLeftTheBusIsMarkedClosedUntilItSendsAgain) {
  process::ReceiverProcess receiver(receiverWith({"--http", "0"}));
  ASSERT_TRUE(receiver.ready());
  const std::string app = "com.spotify.client";
  // ondeck-post sends as the app would, and leaves the bus when done.
  ChildProcess gone(programPath("ondeck-post"), {"send", "--app", app, "--title", "Last"});
  EXPECT_EQ(gone.wait(20s), 0);
  json e = receiver.nextOf(app);
  EXPECT_EQ(e.value("title", ""), "Last") << e.dump();
  e = receiver.nextOf(app);
  EXPECT_EQ(e, json({{"event", "closed"}, {"app", app}}));

  httplib::Client page("127.0.0.1", receiver.port());
  httplib::Result r = page.Get("/api/apps");
  ASSERT_TRUE(r);
  json card = json::parse(r->body).at(0);
  EXPECT_EQ(card.value("closed", false), true) << card.dump();
  EXPECT_EQ(card.value("upcoming", true), false);
  EXPECT_FALSE(card.contains("title")) << "no track that will never change";
  r = page.Post("/api/apps/" + app + "/skip", "", "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 409);
  EXPECT_NE(r->body.find("Spotify has closed"), std::string::npos) << r->body;

  // The app again, in a process that stays: its card is open again.
  ChildProcess running(programPath("ondeck-post"),
                       {"send", "--app", app, "--title", "Back", "--stay", "60"});
  e = receiver.nextOf(app);
  EXPECT_EQ(e.value("title", ""), "Back") << e.dump();
  r = page.Get("/api/apps");
  ASSERT_TRUE(r);
  card = json::parse(r->body).at(0);
  EXPECT_FALSE(card.contains("closed")) << card.dump();
  EXPECT_EQ(card.value("title", ""), "Back");
}

TEST_F(ReceiverFaults, EveryIdentifierGetsAPlayerOfItsOwn) {
  process::ReceiverProcess receiver(receiverWith({"--mpris"}));
  ASSERT_TRUE(receiver.ready());
  // Alike once made safe for the bus; and one whose cut at 255 characters
  // ended on a dot.
  std::string longOne = "com." + std::string(220, 'a') + ".b";
  const std::vector<std::string> bundles = {"com.x-y", "com.x_y", "com.x y", longOne};
  for (const std::string& b : bundles) ASSERT_TRUE(sendAs(b, "t"));
  std::set<std::string> names;
  EXPECT_TRUE(eventually([&] {
    names = busNames(kPlayerPrefix);
    return names.size() == bundles.size();
  })) << names.size()
      << " players";
}

TEST_F(ReceiverFaults, AnAppWhoseIdentifierABrowserWouldRewriteKeepsItsArtworkAndButtons) {
  process::ReceiverProcess receiver(receiverWith({"--http", "0"}));
  ASSERT_TRUE(receiver.ready());
  const std::string app = "com.example/../odd app\xc3\xa9";
  ASSERT_TRUE(sendAs(app, "Odd", artworkPng("odd")));
  ASSERT_EQ(receiver.nextOf(app).value("event", ""), "next");
  httplib::Client page("127.0.0.1", receiver.port());
  httplib::Result r = page.Get("/api/apps");
  ASSERT_TRUE(r);
  json card = json::parse(r->body).at(0);
  ASSERT_EQ(card["app"], app);
  std::string url = card["artwork"]["url"];
  r = page.Get(url.c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << url;
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
  std::string base = url.substr(0, url.rfind('/'));
  r = page.Post((base + "/skip").c_str(), "", "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 202) << base << ": " << r->body;
  // The same card, waiting for the answer to the skip.
  r = page.Post((base + "/update").c_str(), "", "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 409) << base << ": " << r->body;
  EXPECT_NE(r->body.find("waiting for " + app), std::string::npos) << r->body;
}

TEST_F(ReceiverFaults, OutputThatCannotBeWrittenEndsTheReceiverAndSaysWhy) {
  // A full disk: every event lost, and the receiver said nothing.
  {
    ChildProcess full("/bin/sh",
                      {"-c", "exec \"$0\" --count 3 > /dev/full", programPath("ondeck-receiver")},
                      {.mergeStderr = true});
    for (int i = 0; i < 3; ++i) sendAs("com.spotify.client", "t", nil, false);
    EXPECT_EQ(full.wait(10s), 1);
    EXPECT_NE(full.readAll(5s).find("cannot write"), std::string::npos);
  }
  // A reader that went, with the web view on (which ignores SIGPIPE): the
  // receiver wrote on into nothing, for ever.
  {
    ChildProcess piped("/bin/sh",
                       {"-c", "{ \"$0\" --http 0; echo \"exit $?\" >&2; } | head -1",
                        programPath("ondeck-receiver")},
                       {.mergeStderr = true});
    std::optional<std::string> first = piped.readLine(10s);
    ASSERT_TRUE(first && first->find("\"http\"") != std::string::npos) << first.value_or("");
    std::string rest;
    EXPECT_TRUE(eventually([&] {
      sendAs("com.spotify.client", "t", nil, false);
      while (std::optional<std::string> line = piped.readLine(50ms)) rest += *line + "\n";
      return !piped.running();
    }));
    EXPECT_NE(rest.find("cannot write"), std::string::npos) << rest;
    EXPECT_NE(rest.find("exit 1"), std::string::npos) << rest;
  }
}

}  // namespace
