// The Anghami adapter in the simulated Anghami app: what the receiver gets
// as the user plays, edits the queue, and the receiver asks for a skip or an
// update.
#include <gtest/gtest.h>

#include "adapters/table.h"
#include "hosts/anghami/anghami_host.h"
#include "hosts/kit/image_service.h"
#include "objc/runtime.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/fence.h"
#include "tests/adapters/support/held_downloads.h"
#include "tests/adapters/support/receiver.h"

using adapter_test::NextTrack;
using adapter_test::Receiver;
using adapter_test::settle;
using hosts::TrackInfo;

namespace {

const TrackInfo kA{"Ya Habibi", "Rashed"};
const TrackInfo kB{"Enta Eih", "Nancy Ajram"};
const TrackInfo kC{"Ah W Noss", "Nancy Ajram"};
const TrackInfo kD{"Tamally Maak", "Amr Diab"};
const std::string kApp = anghami::kBundleIdentifier;

class AnghamiAdapter : public adapter_test::AdapterTest<"anghami", anghami::AnghamiHost> {
 protected:
  static void SetUpTestSuite() {
    AdapterTest::SetUpTestSuite();
    // A second run does nothing: hooking again would make each hook call itself.
    adapters::runAdapterInitialisers();
  }

  void SetUp() override {
    AdapterTest::SetUp();
    app_->setArtworkMode(hosts::ArtworkMode::kOk);
  }

  // Queues the tracks and plays the first, then waits until its next track arrived.
  void playFirstOf(std::initializer_list<TrackInfo> tracks) {
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(settle());
    receiver_.clear();
    ASSERT_TRUE(app_->play(0));
    ASSERT_TRUE(receiver_.waitForCount(1));
    ASSERT_TRUE(settle());
  }
  // What arrived after the messages the test already looked at.
  std::vector<NextTrack> arrivedSince(size_t seen) {
    std::vector<NextTrack> all = receiver_.messages();
    return std::vector<NextTrack>(all.begin() + std::min(seen, all.size()), all.end());
  }
};

void expectTrack(const NextTrack& m, const TrackInfo& track) {
  SCOPED_TRACE(adapter_test::describe(m));
  EXPECT_EQ(m.app, kApp);
  ASSERT_TRUE(m.hasMetadata);
  EXPECT_EQ(m.title, track.title);
  EXPECT_EQ(m.subtitle, track.artist);
  EXPECT_FALSE(m.hasSkipable) << "this adapter never sends skipable";
  ASSERT_TRUE(m.artwork.has_value());
  // The size the adapter asks for: 60 points.
  EXPECT_TRUE(adapter_test::isArtworkOf(*m.artwork, track, 60));
}

TEST_F(AnghamiAdapter, SendsTheSongAfterTheCurrentOneWithItsOwnArtwork) {
  playFirstOf({kA, kB, kC});
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
}

TEST_F(AnghamiAdapter, SendsANewNextSongWhenTheCurrentSongChanges) {
  playFirstOf({kA, kB, kC, kD});
  struct Row {
    const char* name;
    std::function<hosts::StepResult(anghami::AnghamiHost&)> step;
  };
  // Each row's next song is the one after the current song, as the app now has it.
  const Row kCases[] = {
      {"next", [](auto& app) { return app.next(); }},
      {"play the last song", [](auto& app) { return app.play(3); }},
      {"previous", [](auto& app) { return app.previous(); }},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    size_t seen = receiver_.count();
    ASSERT_TRUE(row.step(*app_));
    ASSERT_TRUE(settle());
    std::vector<TrackInfo> queue = app_->queue();
    long current = app_->currentIndex();
    std::vector<NextTrack> got = arrivedSince(seen);
    ASSERT_EQ(got.size(), 1u);
    if (current + 1 < static_cast<long>(queue.size())) {
      expectTrack(got[0], queue[current + 1]);
    } else {
      EXPECT_FALSE(got[0].hasMetadata) << "no next song: the empty send";
    }
  }
}

TEST_F(AnghamiAdapter, SendsTheSameNextSongOnlyOnce) {
  // Changes that run the hooked methods but leave the same song next.
  struct Row {
    const char* name;
    std::function<hosts::StepResult(anghami::AnghamiHost&)> step;
  };
  const Row kCases[] = {
      {"the user taps the current song again", [](auto& app) { return app.play(1); }},
      {"a song before the current one is removed", [](auto& app) { return app.remove(0); }},
      {"a song is inserted before the current one", [](auto& app) { return app.insert(0, kD); }},
  };
  ASSERT_TRUE(app_->enqueue(kD));
  playFirstOf({kA, kB, kC});   // queue D A B C, current D: next A
  ASSERT_TRUE(app_->play(1));  // current A: next B
  ASSERT_TRUE(settle());
  ASSERT_EQ(receiver_.messages().back().title, kB.title);
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    size_t seen = receiver_.count();
    ASSERT_TRUE(row.step(*app_));
    ASSERT_TRUE(settle());
    ASSERT_EQ(app_->queue()[app_->currentIndex() + 1], kB) << "the row keeps B next";
    EXPECT_TRUE(arrivedSince(seen).empty());
  }
}

TEST_F(AnghamiAdapter, UpdateNotificationResendsTheSameNextSong) {
  playFirstOf({kA, kB});
  adapter_test::postControl("manualUpdate", kApp);
  ASSERT_TRUE(adapter_test::runMainUntil([&] { return receiver_.count() == 2; }));
  ASSERT_TRUE(settle());
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 2u);
  expectTrack(got[1], kB);
}

TEST_F(AnghamiAdapter, EmptySendKeepsTheLastSentSong) {
  playFirstOf({kA, kB});  // B sent
  ASSERT_TRUE(app_->play(1));
  ASSERT_TRUE(settle());
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].app, kApp);
  EXPECT_FALSE(got[1].hasMetadata) << "no next song: the empty send";

  // B becomes next again: it was the last song sent, so nothing goes out...
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 2u);
  // ...until the receiver asks for an update.
  adapter_test::postControl("manualUpdate", kApp);
  ASSERT_TRUE(adapter_test::runMainUntil([&] { return receiver_.count() == 3; }));
  ASSERT_TRUE(settle());
  expectTrack(receiver_.messages()[2], kB);
}

TEST_F(AnghamiAdapter, SkipRemovesExactlyTheNextSongAndSendsNothingItself) {
  playFirstOf({kA, kB, kC, kB});
  adapter_test::postControl("skipNext", kApp);
  ASSERT_TRUE(adapter_test::runMainUntil([&] { return app_->queue().size() == 3; }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kC, kB}))
      << "the B right after the current song went, the later B stayed";
  EXPECT_EQ(app_->currentIndex(), 0);
  EXPECT_EQ(receiver_.count(), 1u) << "the skip itself sends nothing";
}

TEST_F(AnghamiAdapter, SkipWithoutANextSongRemovesNothing) {
  play({"enqueue \"Ya Habibi\" Rashed", "play 0"});
  ASSERT_FALSE(waitForNext()[0].hasMetadata) << "the empty send";
  adapter_test::postControl("skipNext", kApp);
  // The handler runs on the main queue: once it has run, nothing more comes.
  EXPECT_TRUE(arrived().empty());
  EXPECT_EQ(app_->queue(), std::vector<TrackInfo>{kA});
}

TEST_F(AnghamiAdapter, ADownloadWithoutAnImageSendsTitleAndArtistOnly) {
  app_->clearImageCache();  // no picture from an earlier download either
  app_->setArtworkMode(hosts::ArtworkMode::kFail);
  playFirstOf({kA, kB});
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, kB.title);
  EXPECT_EQ(got[0].subtitle, kB.artist);
  EXPECT_FALSE(got[0].artwork.has_value());
  EXPECT_EQ(got[0].metadata.size(), 2u) << "title and subtitle, nothing else";
}

TEST_F(AnghamiAdapter, ADownloadThatNeverEndsSendsNothingUntilAnUpdate) {
  app_->setArtworkMode(hosts::ArtworkMode::kNever);
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(settle());
  receiver_.clear();
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(app_->play(0));  // the same next song: not asked for again
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 0u);

  app_->setArtworkMode(hosts::ArtworkMode::kOk);
  adapter_test::postControl("manualUpdate", kApp);
  ASSERT_TRUE(adapter_test::runMainUntil([&] { return receiver_.count() == 1; }));
  ASSERT_TRUE(settle());
  expectTrack(receiver_.messages()[0], kB);
  hosts::ImageService::shared().forgetPending();
}

TEST_F(AnghamiAdapter, SetCurrentIndexReturnsWhatTheAppReturned) {
  for (const TrackInfo& t : {kA, kB, kC}) ASSERT_TRUE(app_->enqueue(t));
  struct Row {
    const char* name;
    long long index;
    BOOL expected;  // the app's own answer
  };
  const Row kCases[] = {
      {"a valid index", 2, YES},
      {"no current song", -1, YES},
      {"past the end", 3, NO},
      {"far before the start", -7, NO},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    BOOL got = msgSend<BOOL>(app_->playQueue(), "setCurrentIndex:userAction:report:"_sel, row.index,
                             YES, NO);
    EXPECT_EQ(got, row.expected);
    if (row.expected) {
      EXPECT_EQ(app_->currentIndex(), row.index);
    }
  }
}

TEST_F(AnghamiAdapter, ShufflingFetchesTheNewNextSong) {
  playFirstOf({kA, kB, kC, kD});
  size_t seen = receiver_.count();
  ASSERT_TRUE(app_->shuffle(true));
  ASSERT_TRUE(settle());
  std::vector<TrackInfo> queue = app_->queue();
  long current = app_->currentIndex();
  ASSERT_LT(current + 1, static_cast<long>(queue.size()));
  std::vector<NextTrack> got = arrivedSince(seen);
  if (queue[current + 1] == kB) {
    EXPECT_TRUE(got.empty()) << "B is still next";
  } else {
    ASSERT_EQ(got.size(), 1u);
    expectTrack(got[0], queue[current + 1]);
  }
}

// The downloader's callback comes after the play queue is gone: nothing is
// sent, and nothing reaches the queue.
TEST_F(AnghamiAdapter, ACallbackAfterItsPlayQueueIsGoneDoesNothing) {
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(settle());
  receiver_.clear();

  // Hold the download thread, so the adapter's request waits behind this one.
  adapter_test::HeldDownloads held;
  ASSERT_TRUE(app_->play(0));
  Weak<> queue(app_->playQueue());
  app_.reset();
  ASSERT_EQ(queue.lock().get(), nullptr) << "the request must not keep the queue alive";
  held.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 0u);
  app_ = std::make_unique<anghami::AnghamiHost>();
}

}  // namespace
