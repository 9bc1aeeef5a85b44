// The Google Play Music adapter in the simulated app: what the receiver gets
// as the current track and the play state change, and what the skip and
// update notifications do.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hosts/google_play_music/google_play_music_host.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/image_service.h"
#include "objc/runtime.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/fence.h"
#include "tests/adapters/support/held_downloads.h"
#include "tests/adapters/support/receiver.h"

using adapter_test::NextTrack;
using hosts::TrackInfo;

namespace {

// Plays short queues in a simulated Google Play Music app and checks which next-track messages
// reach the receiver. A test changes the queue or play state through app_, or posts a skip or
// update with control(), then takes what was sent with arrived(). The adapter remembers the next
// track it last handled, so many steps turn on whether the new one differs from it; an update
// request gets past that comparison. Artwork is fetched asynchronously, and the later tests make
// that fetch fail, stay unanswered or finish too late.
const TrackInfo kA{"Clocks", "Coldplay"};
const TrackInfo kB{"Yellow", "Coldplay"};
const TrackInfo kC{"Fix You", "Coldplay"};
const TrackInfo kD{"The Scientist", "Coldplay"};
const std::string kApp = google_play_music::kBundleIdentifier;

class GooglePlayMusicAdapter
    : public adapter_test::AdapterTest<"google_play_music",
                                       google_play_music::GooglePlayMusicHost> {
 protected:
  // Queues the tracks, plays the one at `current`, and takes what was sent.
  void queueAndPlay(std::initializer_list<TrackInfo> tracks, long current) {
    // An ASSERT in a void helper leaves just the helper: the failure is recorded, but the calling
    // test carries on.
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(app_->play(current));
    arrived();
  }
};

// Title, album artist and the track's own cover at 60 points; nothing else.
void expectTrack(const NextTrack& m, const TrackInfo& track) {
  SCOPED_TRACE(adapter_test::describe(m));
  EXPECT_EQ(m.app, kApp);
  ASSERT_TRUE(m.hasMetadata);
  EXPECT_EQ(m.title, track.title);
  EXPECT_EQ(m.subtitle, track.artist);
  EXPECT_FALSE(m.hasSkipable) << "this adapter never sends skipable";
  // Title, subtitle and artwork make up the three, so an unexpected extra key fails here.
  EXPECT_EQ(m.metadata.size(), 3u);
  ASSERT_TRUE(m.artwork.has_value());
  // Points become pixels by the screen scale: at a scale of 2 the side is 120. A cover of another
  // size or another track fails the comparison below.
  auto side = static_cast<uint32_t>(60 * hosts::screenScale());
  EXPECT_TRUE(adapter_test::hasPixels(*m.artwork, hosts::trackArtworkPixels(track, side, side)));
}

TEST_F(GooglePlayMusicAdapter, SendsTheNextTrackWhenItChangesAndOnlyThen) {
  queueAndPlay({kA, kB, kC, kD}, 0);
  struct Row {
    const char* name;
    std::function<hosts::StepResult(google_play_music::GooglePlayMusicHost&)> step;
    std::optional<TrackInfo> next;  // nothing when the next track stays
  };
  // The rows run in order on one app, so each depends on the queue the row before left. Starting
  // at A with B sent: next makes B current and C next; playing index 1 again changes nothing;
  // removing index 0 leaves B C D with B still current; index 1 is now C, so D is next; previous
  // goes back to B, and C is sent again.
  const Row kCases[] = {
      {"next", [](auto& app) { return app.next(); }, kC},
      {"play the same track again", [](auto& app) { return app.play(1); }, std::nullopt},
      {"shuffle off while not shuffled", [](auto& app) { return app.shuffle(false); },
       std::nullopt},
      {"remove an earlier track", [](auto& app) { return app.remove(0); }, std::nullopt},
      {"play the track after", [](auto& app) { return app.play(1); }, kD},
      {"previous", [](auto& app) { return app.previous(); }, kC},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // Counted before the step, because the list of requests grows over the whole test.
    size_t requests = app_->fetchSequences().size();
    ASSERT_TRUE(row.step(*app_));
    std::vector<NextTrack> got = arrived();
    if (row.next) {
      ASSERT_EQ(got.size(), 1u);
      expectTrack(got[0], *row.next);
      EXPECT_EQ(app_->fetchSequences().size(), requests + 1);
    } else {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(app_->fetchSequences().size(), requests) << "no artwork asked for";
    }
  }
}

TEST_F(GooglePlayMusicAdapter, EachRequestGetsAFreshOperationSequenceAndQuality1) {
  queueAndPlay({kA, kB, kC}, 0);
  ASSERT_TRUE(app_->next());
  control("manualUpdate");
  std::vector<Ref<>> sequences = app_->fetchSequences();
  // One request for B from the first play, one for C from next(), and one more for C from the
  // update.
  ASSERT_EQ(sequences.size(), 3u);
  // Sequences are compared by address, so one reused for two requests would collapse into a single
  // entry and leave fewer than three.
  std::set<id> distinct;
  for (const Ref<>& s : sequences) {
    ASSERT_NE(s.get(), nullptr);
    EXPECT_STREQ(class_getName(object_getClass(s.get())), "GPMOperationSequence");
    distinct.insert(s.get());
  }
  EXPECT_EQ(distinct.size(), 3u);
  EXPECT_EQ(app_->fetchQualities(), (std::vector<long long>{1, 1, 1}));
}

TEST_F(GooglePlayMusicAdapter, WithoutANextTrackTheEmptySendKeepsTheLastSentTrack) {
  queueAndPlay({kA, kB}, 0);  // B sent
  ASSERT_TRUE(app_->next());
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].app, kApp);
  EXPECT_FALSE(got[0].hasMetadata) << "hasNext is false: the empty send";

  // The empty send did not replace B as the remembered track, so B coming up again counts as
  // unchanged.
  ASSERT_TRUE(app_->previous());  // B is next again: it was sent last
  EXPECT_TRUE(arrived().empty());
  control("manualUpdate");
  got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
}

TEST_F(GooglePlayMusicAdapter, UpdateResendsTheUnchangedNextTrack) {
  queueAndPlay({kA, kB}, 0);
  control("manualUpdate");
  control("manualUpdate");
  std::vector<NextTrack> got = arrived();
  // Two updates make two messages; they are neither merged nor dropped as repeats.
  ASSERT_EQ(got.size(), 2u);
  expectTrack(got[0], kB);
  expectTrack(got[1], kB);
}

TEST_F(GooglePlayMusicAdapter, SkipRemovesTheTrackAfterTheCurrentOne) {
  // B is current at index 1, so the skip must take C at index 2. That is behind the current track,
  // whose index stays 1, and D moves up to be next.
  queueAndPlay({kA, kB, kC, kD}, 1);
  control("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kD}));
  EXPECT_EQ(app_->currentIndex(), 1);
  // The skip sends nothing itself; the app's refresh after the removal does.
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kD);
}

TEST_F(GooglePlayMusicAdapter, SkipWithoutANextTrackRemovesNothing) {
  queueAndPlay({kA, kB}, 1);
  control("skipNext");
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB}));
  EXPECT_EQ(app_->removalsPastTheEnd(), 0) << "no removal was asked for";
  EXPECT_TRUE(arrived().empty());
}

// The app's hasNext is its own idea of what follows and can disagree with
// the tracks it lists: the fetch and the skip believe a NO, and never read
// or remove past the end.
TEST_F(GooglePlayMusicAdapter, HasNextIsBelievedWhenItSaysNoAndTheTracksBoundTheIndex) {
  using google_play_music::HasNext;
  struct Row {
    const char* name;
    long current;       // the track played, of A B C
    HasNext hasNext;    // what hasNext answers
    bool sendsTheNext;  // whether the fetch sends C (and the skip removes it)
  };
  const Row kCases[] = {
      {"NO while a track follows", 1, HasNext::kNever, false},
      {"YES after the last track", 2, HasNext::kAlways, false},
      {"YES while a track follows", 1, HasNext::kAlways, true},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    makeApp();
    app_->launch();
    queueAndPlay({kA, kB, kC}, row.current);
    app_->setHasNext(row.hasNext);
    control("manualUpdate");
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u);
    if (row.sendsTheNext) {
      expectTrack(got[0], kC);
    } else {
      EXPECT_FALSE(got[0].hasMetadata) << "the empty send";
    }
    control("skipNext");
    if (row.sendsTheNext) {
      EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB}));
    } else {
      EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kC})) << "nothing to skip";
      EXPECT_EQ(app_->removalsPastTheEnd(), 0);
    }
    arrived();
  }
}

TEST_F(GooglePlayMusicAdapter, AFetchWithoutAnImageSendsTitleAndArtistOnly) {
  app_->setArtworkMode(hosts::ArtworkMode::kFail);
  // A alone has no next track. B is added afterwards, and the shuffle call makes the app refresh
  // its play state, which is when the adapter finds B.
  queueAndPlay({kA}, 0);
  ASSERT_TRUE(app_->enqueue(kB));
  ASSERT_TRUE(app_->shuffle(true));  // updatePlayState
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, kB.title);
  EXPECT_EQ(got[0].subtitle, kB.artist);
  EXPECT_FALSE(got[0].artwork.has_value());
  // Title and subtitle: the artwork key is left out altogether.
  EXPECT_EQ(got[0].metadata.size(), 2u);
}

TEST_F(GooglePlayMusicAdapter, AFetchThatNeverAnswersSendsNothingUntilAnUpdate) {
  app_->setArtworkMode(hosts::ArtworkMode::kNever);
  queueAndPlay({kA, kB}, 0);
  ASSERT_TRUE(app_->play(0));  // B again: already the last-sent track
  EXPECT_TRUE(arrived().empty());
  // B was remembered when its artwork was requested, not when a message went out, so the second
  // play asks for nothing although the receiver never got B.
  EXPECT_EQ(app_->fetchSequences().size(), 1u);

  app_->setArtworkMode(hosts::ArtworkMode::kOk);
  control("manualUpdate");
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
  // The first request is still unanswered; it is dropped so that it does not stay in the shared
  // service for later tests.
  hosts::ImageService::shared().forgetPending();
}

// The fetcher calls back after the queue manager is gone: nothing is sent,
// and the request did not keep the manager alive.
TEST_F(GooglePlayMusicAdapter, ACompletionAfterItsQueueManagerIsGoneSendsNothing) {
  // queueAndPlay() is not used because it would play before the downloads are held.
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  adapter_test::HeldDownloads held;
  ASSERT_TRUE(app_->play(0));
  // A weak reference lets the test watch the manager without keeping it alive itself.
  Weak<> manager(app_->queueManager());
  app_.reset();
  EXPECT_EQ(manager.lock().get(), nullptr);
  // Lets the held fetch finish now that its manager has been destroyed.
  held.release();
  EXPECT_TRUE(arrived().empty());
  // app_ is empty after the reset; this gives the fixture an app again.
  makeApp();
}

}  // namespace
