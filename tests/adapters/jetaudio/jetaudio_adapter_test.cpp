// The jetAudio adapter in the simulated jetAudio app: what the receiver gets
// as the user plays and edits the queue, and what the skip and update
// notifications do to each player.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapters/table.h"
#include "foundation/NSArray.h"
#include "hosts/jetaudio/jetaudio_host.h"
#include "hosts/kit/artwork.h"
#include "objc/runtime.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/fence.h"
#include "tests/adapters/support/receiver.h"
#include "uikit/UIImage.h"
#include "uikit/artwork_generator.h"

using adapter_test::NextTrack;
using adapter_test::Receiver;
using adapter_test::settle;
using hosts::TrackInfo;
using jetaudio::JetAudioHost;

namespace {

// Checks the next-track messages that the jetAudio adapter sends while a simulated app plays and
// edits its queue. After an action on app_, a test waits with settle() and reads receiver_,
// usually through only(), which expects a single message. The adapter keeps no memory of what it
// sent, so playing, editing, retagging and update requests all produce a message even when the
// next track is the same. For that reason the tests clear the receiver before the step they want
// to measure.
const TrackInfo kA{"So What", "Miles Davis"};
const TrackInfo kB{"Naima", "John Coltrane"};
const TrackInfo kC{"Peace Piece", "Bill Evans"};
const TrackInfo kD{"Moanin'", "Art Blakey"};
const std::string kApp = jetaudio::kBundleIdentifier;

// The players' handlers hold them for good: one app for the whole program,
// and the test that makes more of them comes last.
class JetAudioAdapter : public adapter_test::LastingAppTest<"jetaudio", JetAudioHost> {
 protected:
  // Adding tracks makes the app announce queue changes, which send messages of their own. They are
  // waited for first and cleared after; clearing earlier would let a late one be counted in the
  // test.
  void enqueueAll(std::initializer_list<TrackInfo> tracks) {
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(settle());
    receiver_.clear();
  }
  NextTrack only() {
    std::vector<NextTrack> got = receiver_.messages();
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. The
    // default message below keeps back() from being called on an empty vector.
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? NextTrack{} : got.back();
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
  EXPECT_TRUE(adapter_test::isArtworkOf(*m.artwork, track));
}

TEST_F(JetAudioAdapter, BeforeTheFirstPlayTheFirstTrackIsNextForTheFetchAndTheSkip) {
  // With a current index of -1 the track after it is at -1 + 1 = 0, so the first track in the
  // queue counts as next.
  ASSERT_EQ(app_->currentIndex(), -1);
  ASSERT_TRUE(app_->enqueue(kA));  // queueChanged
  ASSERT_TRUE(settle());
  expectTrack(only(), kA);

  // A stays next when B is added, so the skip below has A to remove and B left to report.
  ASSERT_TRUE(app_->enqueue(kB));
  ASSERT_TRUE(settle());
  receiver_.clear();
  control("skipNext");
  EXPECT_EQ(app_->queue(), std::vector<TrackInfo>{kB}) << "the track at 0 went";
  expectTrack(only(), kB);  // from the app's queueChanged
}

TEST_F(JetAudioAdapter, SendsTheTrackAfterTheCurrentOneOrTheEmptySendAtTheEnd) {
  enqueueAll({kA, kB, kC, kD});
  struct Row {
    long current;
    std::optional<TrackInfo> next;
  };
  // Current 0 gives the track at 1, and 2 gives the one at 3. For current 3 the next index, 4, is
  // past the end of four tracks. The last row shows that a track is sent normally again after an
  // empty send.
  const Row kCases[] = {{0, kB}, {2, kD}, {3, std::nullopt}, {1, kC}};
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.current);
    // only() expects a single message, so the one from the previous row has to go first.
    receiver_.clear();
    ASSERT_TRUE(app_->play(row.current));
    ASSERT_TRUE(settle());
    NextTrack m = only();
    if (row.next) {
      expectTrack(m, *row.next);
    } else {
      EXPECT_EQ(m.app, kApp);
      EXPECT_FALSE(m.hasMetadata) << "no track after the last: the empty send";
    }
  }
}

TEST_F(JetAudioAdapter, NoCountedTracksMakeTheEmptySendEvenWithAQueue) {
  // The player has tracks in its array but has not counted them yet (its
  // count is taken in queueChanged).
  app_->queueUncounted(kA);
  app_->queueUncounted(kB);
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(settle());
  EXPECT_FALSE(only().hasMetadata);

  receiver_.clear();
  control("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB})) << "the skip removes nothing";
  EXPECT_EQ(receiver_.count(), 0u);
}

TEST_F(JetAudioAdapter, EveryTriggerSendsAgainWithoutRememberingTheLastTrack) {
  enqueueAll({kA, kB, kC});
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(settle());
  control("manualUpdate");
  std::vector<NextTrack> got = receiver_.messages();
  // Two plays of the same index and one update, with B next each time.
  ASSERT_EQ(got.size(), 3u);
  for (const NextTrack& m : got) expectTrack(m, kB);
  // Retagging the current track is a trigger too.
  ASSERT_TRUE(app_->retag({"So What (take 2)", "Miles Davis"}));
  ASSERT_TRUE(settle());
  ASSERT_EQ(receiver_.count(), 4u);
  expectTrack(receiver_.messages()[3], kB);
}

TEST_F(JetAudioAdapter, ArtworkIsTheTracksOwnAtSixtyPointsElseThePlayersDefault) {
  enqueueAll({kA, kB});
  ASSERT_TRUE(app_->play(0));
  ASSERT_TRUE(settle());
  NextTrack own = only();
  expectTrack(own, kB);
  uikit::Pixels ownPixels = hosts::trackArtworkPixels(kB, 120, 120);
  EXPECT_TRUE(adapter_test::hasPixels(*own.artwork, ownPixels)) << "60 points on a 2x screen";

  app_->setArtworkMode(hosts::ArtworkMode::kNil);
  receiver_.clear();
  control("manualUpdate");
  NextTrack fallback = only();
  EXPECT_EQ(fallback.title, kB.title);
  ASSERT_TRUE(fallback.artwork.has_value());
  id player = app_->player();
  auto* defaultArtwork = static_cast<UIImage*>(
      object_getIvar(player, class_getInstanceVariable(object_getClass(player), "mDefArtwork")));
  ASSERT_NE(defaultArtwork, nullptr);
  EXPECT_TRUE(adapter_test::hasPixels(
      *fallback.artwork,
      uikit::generateArtworkPixels(jetaudio::kDefaultArtworkSeed, defaultArtwork->bitmap.width,
                                   defaultArtwork->bitmap.height)))
      << "the player's default artwork";
}

TEST_F(JetAudioAdapter, SkipRemovesExactlyTheTrackAfterTheCurrentOne) {
  // B is in the queue twice, so a removal that went by track and not by position could take the
  // wrong entry. With index 1 current, C at index 2 goes and the second B becomes next.
  enqueueAll({kA, kB, kC, kB});
  ASSERT_TRUE(app_->play(1));
  ASSERT_TRUE(settle());
  receiver_.clear();
  control("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kB}));
  EXPECT_EQ(app_->currentIndex(), 1);
  expectTrack(only(), kB);  // the app's queueChanged; the skip sent nothing more

  // Index 2 is now the last of three. The equal track at index 1 must stay too.
  ASSERT_TRUE(app_->play(2));
  ASSERT_TRUE(settle());
  receiver_.clear();
  control("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kB})) << "nothing after the last";
  EXPECT_EQ(receiver_.count(), 0u);
}

// Near the end: the players it makes answer every notification from here on.
TEST_F(JetAudioAdapter, EachInitialisedPlayerHasItsOwnHandlers) {
  enqueueAll({kA, kB});
  ASSERT_TRUE(app_->play(0));
  app_->addPlayers(1);
  id second = app_->players()[1].get();
  msgSend<void>(second, "addTracks:atIndex:"_sel,
                NSArray::of({jetaudio::makeTrack(kC), jetaudio::makeTrack(kD)}), 0);
  // A player that never ran init gets no handlers.
  Ref<> bare = msgSend<Ref<>>(objc_getClass("JAudioPlayer"), "alloc"_sel);
  msgSend<void>(bare, "addTracks:atIndex:"_sel,
                NSArray::of({jetaudio::makeTrack(kD), jetaudio::makeTrack(kA)}), 0);
  ASSERT_TRUE(settle());
  receiver_.clear();

  control("manualUpdate");
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 2u) << "the main player and the second one, not the bare one";
  std::vector<std::string> titles;
  for (const NextTrack& m : got) titles.push_back(m.title.value_or(""));
  std::sort(titles.begin(), titles.end());
  std::vector<std::string> expected{kB.title, kC.title};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(titles, expected);
}

// Last: a player the app let go of lives on in its handlers, and answers.
TEST_F(JetAudioAdapter, APlayerTheAppLetGoOfStillAnswersThroughItsHandlers) {
  const TrackInfo kE{"Blue in Green", "Bill Evans"};
  Weak<> player = app_->addPlayerAndLetGo({kE, kA});
  ASSERT_TRUE(settle());
  EXPECT_NE(player.lock().get(), nullptr) << "its handlers hold it";
  receiver_.clear();
  control("manualUpdate");
  std::vector<NextTrack> got = receiver_.messages();
  auto fromIt = std::count_if(got.begin(), got.end(),
                              [&](const NextTrack& m) { return m.title == kE.title; });
  EXPECT_EQ(fromIt, 1) << "the player nobody else holds sends its next track";
}

}  // namespace
