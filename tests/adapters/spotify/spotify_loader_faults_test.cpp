// The Spotify adapter against image loaders of a busy app: one that answers
// a request from two threads at once, again and again, and one that answers
// late and out of order while the queue changes fast.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Foundation.h"
#include "hosts/kit/artwork.h"
#include "hosts/spotify/spotify_host.h"
#include "objc/runtime.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/receiver.h"
#include "uikit/UIImage.h"

using adapter_test::NextTrack;
using adapter_test::settle;
using hosts::TrackInfo;

namespace {

using namespace std::chrono_literals;

class SpotifyLoader : public adapter_test::AdapterTest<"spotify", spotify::SpotifyHost> {
 protected:
  void useLoader(Class cls) {
    msgSend<void>(app_->viewModel(), "setImageLoader:"_sel, msgSend<Ref<>>(cls, "new"_sel));
  }
};

plist::Data bytesOf(NSData* data) {
  auto* p = static_cast<const uint8_t*>(msgSend<const void*>(data, "bytes"_sel));
  return plist::Data(p, p + msgSend<NSUInteger>(data, "length"_sel));
}

// A loader whose cache thread and network thread both answer each request,
// at the same time, fifty times each, every time with a picture of its own.
constexpr int kThreads = 2;
constexpr int kCallsPerThread = 50;
struct TwoThreadAnswers {
  std::vector<Ref<UIImage>> pictures;  // [thread * kCallsPerThread + call]
  std::vector<std::thread> threads;
};
TwoThreadAnswers gTwoThreads;

Ref<> loadFromTwoThreads(id, SEL, id, CGSize size, Block* completion) {
  Ref<Block> done(completion);
  auto& pictures = gTwoThreads.pictures;
  for (int i = 0; i < kThreads * kCallsPerThread; ++i)
    pictures.push_back(hosts::trackArtwork("call " + std::to_string(i), size.width));
  auto start = std::make_shared<std::atomic<int>>(0);
  for (int t = 0; t < kThreads; ++t) {
    gTwoThreads.threads.emplace_back([done, start, t] {
      // Both threads start together.
      ++*start;
      while (start->load() < kThreads) std::this_thread::yield();
      for (int call = 0; call < kCallsPerThread; ++call) {
        UIImage* picture = gTwoThreads.pictures[t * kCallsPerThread + call].get();
        callBlock<void>(done.get(), static_cast<id>(picture));
      }
    });
  }
  return nullptr;
}

TEST_F(SpotifyLoader, ALoaderAnsweringFromTwoThreadsAtOnceSendsEachCallsOwnPicture) {
  static Class cls =
      ClassBuilder("TestTwoThreadImageLoader", "NSObject")
          .method<&loadFromTwoThreads>("loadImageForURL:imageSize:completion:", "@@:@{CGSize=dd}@?")
          .build();
  const TrackInfo b{"So What", "Miles Davis"};
  play({"enqueue \"Blue in Green\" \"Miles Davis\"", "enqueue \"So What\" \"Miles Davis\""});
  ASSERT_TRUE(settle());
  receiver_.clear();
  useLoader(cls);
  ASSERT_TRUE(app_->play(0));
  constexpr size_t kCalls = kThreads * kCallsPerThread;
  bool all = receiver_.waitForCount(kCalls, 60s);
  for (std::thread& t : gTwoThreads.threads) t.join();
  ASSERT_TRUE(all) << receiver_.count() << " of " << kCalls << " sends arrived";
  ASSERT_TRUE(settle());

  std::map<plist::Data, int> callOf;  // a picture's PNG -> the call that gave it
  for (size_t i = 0; i < kCalls; ++i)
    callOf[bytesOf(UIImagePNGRepresentation(gTwoThreads.pictures[i].get()).get())] = int(i);
  ASSERT_EQ(callOf.size(), kCalls) << "the pictures differ";
  std::vector<int> sent(kCalls, 0);  // how many sends carried each call's picture
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), kCalls);
  for (const NextTrack& m : got) {
    SCOPED_TRACE(adapter_test::describe(m));
    EXPECT_EQ(m.title, b.title);
    EXPECT_EQ(m.subtitle, b.artist);
    ASSERT_TRUE(m.artwork.has_value());
    auto found = callOf.find(*m.artwork);
    ASSERT_NE(found, callOf.end()) << "a picture that no call gave";
    ++sent[found->second];
  }
  std::vector<size_t> notOnce;  // calls whose picture was not sent exactly once
  for (size_t i = 0; i < kCalls; ++i)
    if (sent[i] != 1) notOnce.push_back(i);
  EXPECT_TRUE(notOnce.empty()) << notOnce.size() << " calls' pictures were lost or sent twice, "
                               << "the first of them call " << notOnce[0];
  gTwoThreads = {};
}

// A slow loader: it keeps every request until told, then answers them all
// on a thread of its own, the newest first, without a picture.
std::mutex gHeldLock;
std::vector<Ref<Block>> gHeld;  // guarded by gHeldLock

Ref<> holdRequest(id, SEL, id, CGSize, Block* completion) {
  std::lock_guard lock(gHeldLock);
  gHeld.push_back(Ref<Block>(completion));
  return nullptr;
}

void answerHeldNewestFirst() {
  std::vector<Ref<Block>> held;
  {
    std::lock_guard lock(gHeldLock);
    held.swap(gHeld);
  }
  std::thread loader([&] {
    for (auto it = held.rbegin(); it != held.rend(); ++it) callBlock<void>(it->get(), nil);
  });
  loader.join();
}

// This process's resident memory in kB.
long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string field;
  long value = -1;
  while (status >> field) {
    if (field == "VmRSS:") {
      status >> value;
      break;
    }
    status.ignore(1 << 20, '\n');
  }
  return value;
}

TEST_F(SpotifyLoader, FastChangesWithASlowLoaderStayBoundedAndLeaveTheNextTrackShown) {
  static Class cls =
      ClassBuilder("TestHoldingImageLoader", "NSObject")
          .method<&holdRequest>("loadImageForURL:imageSize:completion:", "@@:@{CGSize=dd}@?")
          .build();
  play({"enqueue playing someone", "enqueue first someone", "play 0"});
  ASSERT_TRUE(settle());
  useLoader(cls);
  long before = residentKb();
  // Each change puts a new track next (and takes the one it replaced away).
  constexpr int kChanges = 10'000;
  for (int i = 0; i < kChanges; ++i) {
    ASSERT_TRUE(app_->insert(1, {"track " + std::to_string(i), "someone"}));
    ASSERT_TRUE(app_->remove(2));
  }
  long during = residentKb();
  std::printf("resident memory %ld kB before the changes, %ld kB with %d requests waiting\n",
              before, during, kChanges);
  // Each waiting request held the placeholder picture (57 KB); what it holds
  // now (the block and the track's entries) stays far below that, also with
  // a sanitizer's bookkeeping on every allocation.
  constexpr long kPerRequestKb = 16;
  EXPECT_LT(during - before, kChanges * kPerRequestKb)
      << "grew from " << before << " kB to " << during << " kB";
  {
    std::lock_guard lock(gHeldLock);
    EXPECT_EQ(gHeld.size(), size_t(kChanges)) << "one request per next track";
  }
  receiver_.clear();
  answerHeldNewestFirst();
  ASSERT_TRUE(settle());
  const std::string next = "track " + std::to_string(kChanges - 1);
  ASSERT_EQ(app_->queue()[1].title, next);
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().title, next) << "the receiver shows a track that is not next";
  size_t stale =
      std::count_if(got.begin(), got.end(), [&](const NextTrack& m) { return m.title != next; });
  EXPECT_EQ(stale, 0u) << "of " << got.size() << " sends, after the changes stopped";
}

}  // namespace
