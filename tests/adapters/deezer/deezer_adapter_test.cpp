// The Deezer adapter in the simulated Deezer app: what the receiver gets as
// the user plays and edits the queue, and what the skip and update
// notifications do.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adapters/table.h"
#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "hosts/deezer/deezer_host.h"
#include "hosts/kit/artwork.h"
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

// Runs the Deezer adapter against the simulated app and compares what reaches the receiver. A test
// plays or edits the queue through app_, calls settle so that the loads and sends have finished,
// and then reads receiver_; control sends the skip or update notification. The expected answer
// turns on the position after the current track: playing sends the track found there, while an
// edit sends it only if the edit touched that position. The covers are loaded asynchronously, so
// the last tests cover loads that fail, stay open, bring no image or outlive their queuer.
const TrackInfo kA{"Da Funk", "Daft Punk"};
const TrackInfo kB{"La Femme d'Argent", "Air"};
const TrackInfo kC{"Sunset Lover", "Petit Biscuit"};
const TrackInfo kD{"Porcelain", "Moby"};
const TrackInfo kE{"Teardrop", "Massive Attack"};
const std::string kApp = deezer::kBundleIdentifier;

// The base template is given the adapter's name and the host class, and supplies app_, receiver_,
// control and makeApp.
class DeezerAdapter : public adapter_test::AdapterTest<"deezer", deezer::DeezerHost> {
 protected:
  // Queues the tracks, makes the one at `current` current, and forgets what
  // was sent so far.
  void queueAndPlay(std::initializer_list<TrackInfo> tracks, long current) {
    // An ASSERT that fails here leaves this helper, not the test that called it.
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(app_->play(current));
    // Queuing and playing cause sends of their own. They have to arrive before the clear, or they
    // would be counted among those of the step under test.
    ASSERT_TRUE(settle());
    receiver_.clear();
  }
  std::vector<NextTrack> arrivedSince(size_t seen) {
    std::vector<NextTrack> all = receiver_.messages();
    // The start is capped at the size, so a count larger than the list gives an empty result and
    // not a range past the end.
    return std::vector<NextTrack>(all.begin() + std::min(seen, all.size()), all.end());
  }
  // A new app in place of the test's (the old one's queuer goes with it).
  void relaunch() {
    makeApp();
    app_->launch();
  }
};

// The message carries the track's title and artist and its own cover, at
// the 60-point size asked for, and nothing else.
void expectTrack(const NextTrack& m, const TrackInfo& track) {
  SCOPED_TRACE(adapter_test::describe(m));
  EXPECT_EQ(m.app, kApp);
  ASSERT_TRUE(m.hasMetadata);
  EXPECT_EQ(m.title, track.title);
  EXPECT_EQ(m.subtitle, track.artist);
  EXPECT_FALSE(m.hasSkipable) << "this adapter never sends skipable";
  // Title, subtitle and artwork make three entries, so the exact size rules out an extra key.
  EXPECT_EQ(m.metadata.size(), 3u);
  ASSERT_TRUE(m.artwork.has_value());
  // The request is in points and the picture in pixels: on a screen of scale 2, 60 points give a
  // side of 120.
  auto side = static_cast<uint32_t>(60 * hosts::screenScale());
  EXPECT_TRUE(adapter_test::hasPixels(*m.artwork, hosts::trackArtworkPixels(track, side, side)));
}

TEST_F(DeezerAdapter, SendsTheTrackAfterTheCurrentOneAndNothingAfterTheLast) {
  queueAndPlay({kA, kB, kC}, 0);
  ASSERT_TRUE(app_->play(1));
  ASSERT_TRUE(settle());
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kC);

  ASSERT_TRUE(app_->play(2));
  ASSERT_TRUE(settle());
  // Index 3 is past the end of three tracks. The count is still the one from the play before, so
  // nothing was added.
  EXPECT_EQ(receiver_.count(), 1u) << "no next track: not even the empty send";
}

TEST_F(DeezerAdapter, BeforeAnyTrackIsCurrentTheFirstTrackIsNext) {
  // No track is current: the index after it wraps round to 0.
  ASSERT_TRUE(app_->enqueue(kA));
  ASSERT_TRUE(settle());
  ASSERT_EQ(app_->currentIndex(), -1);
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kA);
  // An insertion at 0 is the position after "no track".
  ASSERT_TRUE(app_->insert(0, kB));
  ASSERT_TRUE(settle());
  got = receiver_.messages();
  ASSERT_EQ(got.size(), 2u);
  expectTrack(got[1], kB);
}

// The rows run one after another on the same app, and the expected track depends on the rows
// before. Once D is queued the list is A B C D, so playing index 2 makes D next, and the restart
// goes back to index 0, where B follows.
TEST_F(DeezerAdapter, EveryCallOfTheUnconditionalHooksSendsEvenWhenTheNextTrackStays) {
  queueAndPlay({kA, kB, kC}, 0);
  struct Row {
    const char* name;
    std::function<hosts::StepResult(deezer::DeezerHost&)> step;
    TrackInfo next;
  };
  const Row kCases[] = {
      {"setCurrentTrackIndex: with the same index", [](auto& app) { return app.play(0); }, kB},
      {"setCurrentTrackIndex: again", [](auto& app) { return app.play(0); }, kB},
      {"addPlayables:", [](auto& app) { return app.enqueue(kD); }, kB},
      {"setCurrentTrackIndex: elsewhere", [](auto& app) { return app.play(2); }, kD},
      {"resetTrackIndex", [](auto& app) { return app.restart(); }, kB},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // The messages pile up over the rows, so the count before the step marks where this row's
    // messages begin.
    size_t seen = receiver_.count();
    ASSERT_TRUE(row.step(*app_));
    ASSERT_TRUE(settle());
    std::vector<NextTrack> got = arrivedSince(seen);
    ASSERT_EQ(got.size(), 1u);
    expectTrack(got[0], row.next);
  }
}

TEST_F(DeezerAdapter, ShufflingGivesTheShuffleQueuerItsTracksAndSendsItsNextTrack) {
  queueAndPlay({kA, kB, kC, kD}, 0);
  ASSERT_TRUE(app_->shuffle(true));
  ASSERT_TRUE(settle());
  ASSERT_STREQ(class_getName(object_getClass(app_->queuer())), "DZRMyMusicShuffleQueuer");
  // The shuffled order is not written down in the test. It is read back from the app, and the
  // expected next track is worked out from it.
  std::vector<TrackInfo> queue = app_->queue();
  long current = app_->currentIndex();
  ASSERT_EQ(queue[current], kA) << "the current track keeps playing";
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], queue[current + 1]);

  // The handlers reach the new queuer through the player.
  control("manualUpdate");
  got = receiver_.messages();
  ASSERT_EQ(got.size(), 2u);
  expectTrack(got[1], queue[current + 1]);
}

TEST_F(DeezerAdapter, ClearingTheQueueSendsNothing) {
  queueAndPlay({kA, kB}, 0);
  ASSERT_TRUE(app_->clear());
  ASSERT_TRUE(settle());
  EXPECT_TRUE(app_->queue().empty());
  EXPECT_EQ(receiver_.count(), 0u);
}

TEST_F(DeezerAdapter, EditsSendOnlyWhenTheyTouchThePositionAfterTheCurrentTrack) {
  // B is current at 1, so the next position is 2: removing or inserting at 2 sends, doing so at 3
  // does not. Moves are judged by the next position after the move. Moving 3 to 0 puts B at 2 and
  // the next position at 3, which is the index moved from, so C is sent. Moving 0 to 1 puts B at 0
  // and the next position at 1, the index moved to, so A is sent. Moving 1 to 2 makes the next
  // position 3, which is neither.
  struct Row {
    const char* name;
    // Returns nothing, because ASSERT_TRUE can be used only in a function without a result.
    std::function<void(deezer::DeezerHost&)> step;
    std::vector<TrackInfo> queue;   // afterwards
    std::optional<TrackInfo> sent;  // nothing when the hook must not fetch
  };
  // Each row starts from A B C D with B current.
  const Row kCases[] = {
      {"remove the next track", [](auto& app) { ASSERT_TRUE(app.remove(2)); }, {kA, kB, kD}, kD},
      {"remove a later track",
       [](auto& app) { ASSERT_TRUE(app.remove(3)); },
       {kA, kB, kC},
       std::nullopt},
      {"remove an earlier track (the next index moves down with it)",
       [](auto& app) { ASSERT_TRUE(app.remove(0)); },
       {kB, kC, kD},
       std::nullopt},
      {"insert at the next position",
       [](auto& app) { ASSERT_TRUE(app.insert(2, kE)); },
       {kA, kB, kE, kC, kD},
       kE},
      {"insert further on",
       [](auto& app) { ASSERT_TRUE(app.insert(3, kE)); },
       {kA, kB, kC, kE, kD},
       std::nullopt},
      {"insert before the current track",
       [](auto& app) { ASSERT_TRUE(app.insert(0, kE)); },
       {kE, kA, kB, kC, kD},
       std::nullopt},
      {"move the next track away",
       [](auto& app) { ASSERT_TRUE(app.move(2, 3)); },
       {kA, kB, kD, kC},
       kD},
      {"move a track into the next position",
       [](auto& app) { ASSERT_TRUE(app.move(3, 2)); },
       {kA, kB, kD, kC},
       kD},
      {"move the current track one on: neither index follows its new place, so D, now next, "
       "is not sent",
       [](auto& app) { ASSERT_TRUE(app.move(1, 2)); },
       {kA, kC, kB, kD},
       std::nullopt},
      {"move the last track before the current one: the next index is read after the move",
       [](auto& app) { ASSERT_TRUE(app.move(3, 0)); },
       {kD, kA, kB, kC},
       kC},
      {"move an earlier track past the current one, into the next position",
       [](auto& app) { ASSERT_TRUE(app.move(0, 1)); },
       {kB, kA, kC, kD},
       kA},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // The step changes the queue, so each row gets a new app and builds A B C D again.
    relaunch();
    queueAndPlay({kA, kB, kC, kD}, 1);
    row.step(*app_);
    ASSERT_TRUE(settle());
    // Checked ahead of the messages, so that a wrong edit in the simulated app is not mistaken for
    // a wrong decision by the adapter.
    EXPECT_EQ(app_->queue(), row.queue);
    std::vector<NextTrack> got = receiver_.messages();
    if (row.sent) {
      ASSERT_EQ(got.size(), 1u);
      expectTrack(got[0], *row.sent);
    } else {
      // The text after << is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(got.empty()) << adapter_test::describe(got.front());
    }
  }
}

TEST_F(DeezerAdapter, ReplacingSendsOnlyWhenTheIndexPassedIsOneAfterTheCurrentIndex) {
  queueAndPlay({kA, kB, kC, kD}, 0);
  id queuer = app_->queuer();
  // The original order, in which A is 0, B 1, C 2 and D 3. The index passed to the replacement
  // counts in this array, while the list of ids says where each track lands.
  Ref<> tracks = msgSend<Ref<>>(queuer, "tracks"_sel);
  // Builds the id list for an order given as indexes into the original array: 0, 2, 1, 3 stands
  // for A, C, B, D.
  auto ids = [&](std::initializer_list<size_t> order) {
    std::vector<Ref<>> out;
    for (size_t i : order) {
      out.push_back(msgSend<Ref<>>(msgSend<Ref<>>(tracks, "objectAtIndex:"_sel, NSUInteger{i}),
                                   "trackID"_sel));
    }
    return NSArray::make(out);
  };
  SEL replace = "replacePlayables:shuffledTracksIDs:currentTrackIndex:"_sel;

  // The same order: the track passed becomes current at that very index.
  ASSERT_TRUE(app_->replace(2));
  ASSERT_TRUE(settle());
  EXPECT_EQ(app_->currentIndex(), 2);
  // Index 2 was passed and index 2 is current. A send would need a current index of 1.
  EXPECT_EQ(receiver_.count(), 0u);

  // Shuffled so that track 2 (C) lands at 1: the index passed is the current one + 1.
  msgSend<void>(queuer, replace, tracks, ids({0, 2, 1, 3}), uint64_t{2});
  ASSERT_TRUE(settle());
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kC, kB, kD}));
  EXPECT_EQ(app_->currentIndex(), 1);
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  // C plays at 1, so the track after it is B at 2.
  expectTrack(got[0], kB);

  // Track 3 (D) lands at 0: more than one apart.
  msgSend<void>(queuer, replace, tracks, ids({3, 0, 1, 2}), uint64_t{3});
  ASSERT_TRUE(settle());
  EXPECT_EQ(app_->currentIndex(), 0);
  // Index 3 was passed and the current index is 0, so the count stays at the one message from the
  // replacement before.
  EXPECT_EQ(receiver_.count(), 1u);
}

TEST_F(DeezerAdapter, SkipRewritesTheTracksAndSendsTheTrackTwoPlacesOn) {
  queueAndPlay({kA, kB, kC, kD}, 1);
  id queuer = app_->queuer();
  // Holding the old array keeps its address from being used again, so the pointer comparison below
  // means something, and its count can still be read after the skip.
  Ref<> before = msgSend<Ref<>>(queuer, "tracks"_sel);
  control("skipNext");
  // B is current at 1 and C was next at 2. With C taken out, D moves from 3 to 2 and becomes the
  // next track.
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kD}));
  EXPECT_EQ(app_->currentIndex(), 1) << "the current index stays";
  EXPECT_NE(msgSend<Ref<>>(queuer, "tracks"_sel).get(), before.get()) << "a new array in _tracks";
  EXPECT_EQ(msgSend<NSUInteger>(before, "count"_sel), 4u) << "the app's array is left as it was";
  EXPECT_EQ(app_->fetchMoreCalls(), std::vector<uint64_t>{1})
      << "the app may load more after the current index";
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kD);
}

// Only the shuffle queuer's setTracks: is watched: the plain queuer that
// takes the tracks back when shuffle ends sends once, for its current index.
TEST_F(DeezerAdapter, OnlyTheShuffleQueuersTracksAreWatched) {
  queueAndPlay({kA, kB, kC, kD}, 1);
  struct Row {
    bool shuffle;
    const char* queuer;
  };
  const Row kCases[] = {{true, "DZRMyMusicShuffleQueuer"}, {false, "DZRPlaybackQueuer"}};
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.queuer);
    size_t seen = receiver_.count();
    ASSERT_TRUE(app_->shuffle(row.shuffle));
    ASSERT_TRUE(settle());
    ASSERT_STREQ(class_getName(object_getClass(app_->queuer())), row.queuer);
    std::vector<NextTrack> got = arrivedSince(seen);
    ASSERT_EQ(got.size(), 1u);
    expectTrack(got[0], app_->queue()[app_->currentIndex() + 1]);
  }
}

TEST_F(DeezerAdapter, SkipWorksOnTheShuffleQueuerToo) {
  queueAndPlay({kA, kB, kC}, 0);
  ASSERT_TRUE(app_->shuffle(true));
  ASSERT_TRUE(settle());
  std::vector<TrackInfo> queue = app_->queue();
  receiver_.clear();
  control("skipNext");
  // Guards the [1] on the next line.
  ASSERT_EQ(app_->queue().size(), 2u);
  // The old queue[1] was skipped, so the old queue[2] has moved up into its place, and it is also
  // the track that is sent.
  EXPECT_EQ(app_->queue()[1], queue[2]);
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], queue[2]);
}

TEST_F(DeezerAdapter, WithoutANextTrackSkipChangesNothingAndUpdateSendsNothing) {
  // B is current and last, so there is no position after it to remove or send.
  queueAndPlay({kA, kB}, 1);
  Ref<> before = msgSend<Ref<>>(app_->queuer(), "tracks"_sel);
  control("skipNext");
  control("manualUpdate");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB}));
  // The same address shows that the skip did not even store an equal copy of the array.
  EXPECT_EQ(msgSend<Ref<>>(app_->queuer(), "tracks"_sel).get(), before.get());
  EXPECT_TRUE(app_->fetchMoreCalls().empty());
  EXPECT_EQ(receiver_.count(), 0u);
}

TEST_F(DeezerAdapter, UpdateNotificationSendsTheNextTrackAgain) {
  queueAndPlay({kA, kB}, 0);
  // Neither notification is dropped as a repeat, although the next track is the same both times.
  control("manualUpdate");
  control("manualUpdate");
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 2u);
  expectTrack(got[0], kB);
  expectTrack(got[1], kB);
}

TEST_F(DeezerAdapter, AFailedOrEndlessIllustrationLoadSendsNothing) {
  for (hosts::ArtworkMode mode : {hosts::ArtworkMode::kFail, hosts::ArtworkMode::kNever}) {
    SCOPED_TRACE(mode == hosts::ArtworkMode::kFail ? "fail" : "never");
    // The last track is current at first, so there is nothing next. Playing index 0 under the new
    // mode then makes B next and starts the load that is meant to fail or stay open.
    queueAndPlay({kA, kB}, 1);
    app_->setArtworkMode(mode);
    ASSERT_TRUE(app_->play(0));
    ASSERT_TRUE(settle());
    EXPECT_EQ(receiver_.count(), 0u);
    // Loads work again and the app is replaced before the next round, which therefore queues its
    // tracks from nothing.
    app_->setArtworkMode(hosts::ArtworkMode::kOk);
    relaunch();
  }
  // The image service is shared, so the requests the never mode left open would outlast this test.
  hosts::ImageService::shared().forgetPending();
}

TEST_F(DeezerAdapter, ALoadWithoutAnImageSendsTheTracksLockScreenPicture) {
  queueAndPlay({kA, kB}, 1);
  // In this mode the loader reports success but hands over no image, which is a different path
  // from a failed load.
  app_->setArtworkMode(hosts::ArtworkMode::kNil);
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(settle());
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, kB.title);
  EXPECT_EQ(got[0].subtitle, kB.artist);
  ASSERT_TRUE(got[0].artwork.has_value());
  auto side = static_cast<uint32_t>(60 * hosts::screenScale());
  // The size is the usual one, but the pixels are those of the lock-screen picture and not of the
  // track's cover.
  EXPECT_TRUE(adapter_test::hasPixels(*got[0].artwork, deezer::nowPlayingPixels(kB, side, side)));
}

// The loader calls back after the queuer is gone: nothing is sent, and the
// request did not keep the queuer alive.
TEST_F(DeezerAdapter, ACallbackAfterItsQueuerIsGoneSendsNothing) {
  queueAndPlay({kA, kB}, 1);
  // From here the loader's answers are held back, so the load started by play(0) is still open
  // when the app is destroyed.
  adapter_test::HeldDownloads held;
  ASSERT_TRUE(app_->play(0));
  // Weak, so that the test itself does not keep the queuer alive.
  Weak<> queuer(app_->queuer());
  app_.reset();
  EXPECT_EQ(queuer.lock().get(), nullptr);
  // Let go only after the queuer is known to be gone. In the other order the callback could still
  // find it.
  held.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 0u);
  // app_ is empty since the reset, so the fixture is given an app again before the test ends.
  relaunch();
}

}  // namespace
