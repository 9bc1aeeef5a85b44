// The Saavn adapter in the simulated Saavn app: what the receiver gets as the
// user plays and edits the queue, and the receiver asks for a skip or an
// update, with the app's next-song callback called at once or later.
#include <gtest/gtest.h>

#include <functional>

#include "hosts/kit/image_service.h"
#include "hosts/kit/sd_web_image.h"
#include "hosts/saavn/saavn_host.h"
#include "objc/runtime.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/held_downloads.h"
#include "tests/adapters/support/sd_web_image_fixture.h"
#include "tests/adapters/support/track_checks.h"

using adapter_test::NextTrack;
using hosts::TrackInfo;
namespace sd = hosts::sdwebimage;

namespace {

// C and E have several artists, already joined by a comma and a space: the form in which the
// subtitle must arrive.
const TrackInfo kA{"Tum Hi Ho", "Arijit Singh"};
const TrackInfo kB{"Kesariya", "Arijit Singh"};
const TrackInfo kC{"Chaiyya Chaiyya", "Sukhwinder Singh, Sapna Awasthi"};
const TrackInfo kD{"Kal Ho Naa Ho", "Sonu Nigam"};
const TrackInfo kE{"Senorita", "Farhan Akhtar, Hrithik Roshan, Abhay Deol"};
const std::string kApp = saavn::kBundleIdentifier;

class SaavnAdapter : public adapter_test::SdWebImageAppTest<"saavn", saavn::SaavnHost> {
 protected:
  void queueAndPlay(const std::vector<TrackInfo>& tracks, long current) {
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(app_->play(current));
    // Drops what the queueing and the play sent, so a test sees only the messages of its own
    // steps.
    arrived();
  }
  id player() const { return app_->player(); }
};

void expectTrack(const NextTrack& m, const TrackInfo& track) {
  // kAbsent, because a Saavn message carries no skipable key at all, not one that is false.
  EXPECT_TRUE(adapter_test::isNextTrack(m, kApp, track, adapter_test::Skipable::kAbsent));
}

TEST_F(SaavnAdapter, SendsTheTitleUnquotedAndTheArtistsJoined) {
  struct Row {
    std::string stored;  // as the catalogue gives it
    std::string shown;   // as the receiver must get it
  };
  // Entities are replaced in one pass: "&amp;amp;" becomes "&amp;" and not "&". Named, decimal and
  // hexadecimal forms are all covered, &#38; being an ampersand and &#x2764; the heart U+2764. A
  // bare ampersand and an unknown name such as "&nope;" stay as they are.
  const Row kCases[] = {
      {"Rock &amp; Roll", "Rock & Roll"},
      {"&quot;Jai Ho&quot; &lt;Live&gt; &#38; &#x2764; &apos;09", "\"Jai Ho\" <Live> & \u2764 '09"},
      {"Dil &amp;amp; Jaan", "Dil &amp; Jaan"},
      {"Plain & simple &nope;", "Plain & simple &nope;"},
  };
  ASSERT_TRUE(app_->enqueue(kA));
  ASSERT_TRUE(app_->play(0));
  arrived();
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.stored);
    // A stays current at index 0, so each song put in at index 1 is the next one and pushes the
    // earlier rows back. The insert itself brings the message; no play is needed.
    ASSERT_TRUE(app_->insert(1, {row.stored, kE.artist}));
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(adapter_test::isNextTrack(got[0], kApp, {row.shown, kE.artist},
                                          adapter_test::Skipable::kAbsent, saavn::kArtworkPoints));
  }
}

TEST_F(SaavnAdapter, EveryHookFetchesAndEveryFetchSends) {
  struct Row {
    const char* name;
    std::function<void(id player)> call;
  };
  const Row kCases[] = {
      {"updateQueueWithoutChangingSong",
       [](id p) { msgSend<void>(p, "updateQueueWithoutChangingSong"_sel); }},
      {"refreshQueueAtCurrentSong:",
       [](id p) { msgSend<void>(p, "refreshQueueAtCurrentSong:"_sel, YES); }},
      {"playSongAtIndex: (the same song)",
       [](id p) { msgSend<void>(p, "playSongAtIndex:"_sel, 0LL); }},
  };
  queueAndPlay({kA, kB, kC}, 0);
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // Called twice on purpose: if equal songs in a row were held back, only one message would
    // arrive.
    row.call(player());
    row.call(player());
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 2u) << "no last-sent song: the same next song twice";
    expectTrack(got[0], kB);
    expectTrack(got[1], kB);
  }
  SCOPED_TRACE("shuffleTapped:");
  msgSend<void>(player(), "shuffleTapped:"_sel, nil);
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  // The new order is read from the app after the shuffle, as it cannot be known beforehand. Index
  // 1 is the next song only with the playing one at index 0.
  expectTrack(got[0], app_->queue()[1]);
}

TEST_F(SaavnAdapter, NoNextSongMakesTheEmptySend) {
  struct Row {
    const char* name;
    std::vector<TrackInfo> queue;
    bool asksForTheNextSong;  // whether the update asks getNextSong:
  };
  const Row kCases[] = {{"an empty queue", {}, false}, {"the last song current", {kA, kB}, true}};
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    makeApp();
    app_->launch();
    for (const TrackInfo& t : row.queue) ASSERT_TRUE(app_->enqueue(t));
    if (!row.queue.empty()) {
      // The last index, size minus 1, so B at index 1 plays and nothing follows it. The empty
      // queue has nothing to play and skips this.
      ASSERT_TRUE(app_->play(static_cast<long>(row.queue.size()) - 1));
    }
    arrived();
    // Taken after the play, which may have asked for the next song too, so that only the update's
    // own request counts.
    long asked = app_->nextSongRequests();
    control("manualUpdate");
    EXPECT_EQ(app_->nextSongRequests() > asked, row.asksForTheNextSong);
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].app, kApp);
    EXPECT_FALSE(got[0].hasMetadata);
    // With no next song a skip ends without a removal and without a message, while the update
    // above answers the same state with the empty send.
    control("skipNext");
    EXPECT_EQ(app_->queue(), row.queue);
    EXPECT_TRUE(app_->removals().empty());
    EXPECT_TRUE(arrived().empty());
  }
}

TEST_F(SaavnAdapter, ACachedPictureIsSentFromTheCallbackWithoutADownload) {
  queueAndPlay({kA, kB, kC}, 0);  // B's picture is in the disk cache now
  // Keeps downloads from finishing, so a message that needed one could not arrive by the time the
  // count is checked.
  adapter_test::HeldDownloads held;
  size_t downloads = sd::downloadsRequested();
  size_t before = receiver_.count();
  ASSERT_TRUE(app_->play(0));
  // The count is read with no wait in between, so the whole path from the hook through the
  // callback to the send has to run within play(0).
  EXPECT_EQ(receiver_.count(), before + 1) << "sent before the hook returned";
  EXPECT_EQ(sd::downloadsRequested(), downloads);
}

TEST_F(SaavnAdapter, WorksWhetherTheNextSongComesAtOnceOrLater) {
  for (bool later : {false, true}) {
    SCOPED_TRACE(later ? "later" : "at once");
    makeApp();
    app_->launch();
    app_->setCallbacksLater(later);
    // E at position 3 of the queue, after the current D.
    queueAndPlay({kA, kB, kC, kD, kE, kA}, 2);
    // D at index 3 is now current and E at index 4 is next. With E's picture cached, no download
    // delays the send, and the app's callback is the only thing left that can come late.
    ASSERT_TRUE(app_->play(3));  // E's picture into the cache
    arrived();

    size_t before = receiver_.count();
    msgSend<void>(player(), "updateQueueWithoutChangingSong"_sel);
    // Read before the main queue gets to run: a callback made at once has already sent, a later
    // one has not.
    EXPECT_EQ(receiver_.count(), before + (later ? 0 : 1)) << "sent from the callback";
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u);
    expectTrack(got[0], kE);

    long reloads = app_->tableReloads();
    control("skipNext");
    // The pair is row and section: index 4 of the queue, in section 1.
    EXPECT_EQ(app_->removals(), (std::vector<std::pair<long, long>>{{4, 1}}))
        << "E's row in the queue's section";
    EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kC, kD, kA}));
    EXPECT_EQ(app_->tableReloads(), reloads + 1);
    got = arrived();
    ASSERT_EQ(got.size(), 1u) << "the skip's own fetch";
    // D stays current at index 3, and with E gone the second A has moved up to index 4.
    expectTrack(got[0], kA);
  }
}

TEST_F(SaavnAdapter, ASkipRemovesTheNextSongNotAnEqualOneBeforeIt) {
  struct Row {
    const char* name;
    std::vector<TrackInfo> queue;
    long current;
    bool copied;  // getNextSong: gives an equal copy, not the queue's own song
    std::vector<std::pair<long, long>> removals;
    std::vector<TrackInfo> after;
    bool sends;  // the skip's fetch (the empty send: nothing follows)
  };
  // In the first two rows an equal song stands before the next one, so a search for the first
  // match would remove index 0 instead of 2 or 1. A copy can only be found by equality: that works
  // for C, which is queued once, but A matches both 0 and 2, so nothing is removed and nothing
  // sent.
  const Row kCases[] = {
      {"A B A, B playing", {kA, kB, kA}, 1, false, {{2, 1}}, {kA, kB}, true},
      {"A A, the first playing", {kA, kA}, 0, false, {{1, 1}}, {kA}, true},
      {"a copy of a song queued once", {kA, kB, kC}, 1, true, {{2, 1}}, {kA, kB}, true},
      {"a copy of a song queued twice", {kA, kB, kA}, 1, true, {}, {kA, kB, kA}, false},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    makeApp();
    app_->launch();
    // Set before the queue is played, so that every answer of getNextSong: in the row is of the
    // same kind.
    app_->setNextSongCopied(row.copied);
    queueAndPlay(row.queue, row.current);
    control("skipNext");
    EXPECT_EQ(app_->removals(), row.removals);
    EXPECT_EQ(app_->queue(), row.after);
    EXPECT_EQ(app_->currentIndex(), row.current) << "the playing song plays on";
    std::vector<NextTrack> got = arrived();
    // Each removal leaves the playing song last, so the skip's fetch finds no next song and makes
    // the empty send. Where nothing was removed there is no fetch either.
    ASSERT_EQ(got.size(), row.sends ? 1u : 0u);
    if (row.sends) {
      EXPECT_FALSE(got[0].hasMetadata) << "the last song plays: no next song";
    }
  }
}

TEST_F(SaavnAdapter, AManagerWithOnlyTheNewerSelectorStillDownloads) {
  // B, the last song, is played first, so its picture has not been fetched as that of a next song.
  // The play(0) below then has to download it, which the count at the end confirms.
  queueAndPlay({kA, kB}, 1);
  sd::setSelector(sd::Selector::kLoad);
  size_t downloads = sd::downloadsRequested();
  ASSERT_TRUE(app_->play(0));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
  EXPECT_EQ(sd::downloadsRequested(), downloads + 1);
}

TEST_F(SaavnAdapter, AManagerWithBothSelectorsDownloadsOnceThroughTheOlderOne) {
  queueAndPlay({kA, kB}, 1);
  sd::setSelector(sd::Selector::kBoth);
  // Counted for each selector separately: a total of one more would not tell which of the two was
  // used.
  size_t older = sd::downloadsRequestedThrough(sd::Selector::kDownload);
  size_t newer = sd::downloadsRequestedThrough(sd::Selector::kLoad);
  ASSERT_TRUE(app_->play(0));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
  EXPECT_EQ(sd::downloadsRequestedThrough(sd::Selector::kDownload), older + 1);
  // Unchanged, so the newer selector is not called in addition to the older one.
  EXPECT_EQ(sd::downloadsRequestedThrough(sd::Selector::kLoad), newer);
}

TEST_F(SaavnAdapter, ADownloadWithoutAPictureSendsTitleAndArtistsOnly) {
  queueAndPlay({kA, kC}, 1);
  // Neither mode leaves a picture in the cache, so the second round asks for the download again
  // under its own mode.
  for (hosts::ArtworkMode mode : {hosts::ArtworkMode::kNil, hosts::ArtworkMode::kFail}) {
    app_->setArtworkMode(mode);
    ASSERT_TRUE(app_->play(0));
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].title, kC.title);
    EXPECT_EQ(got[0].subtitle, kC.artist);
    EXPECT_EQ(got[0].metadata.size(), 2u) << "title and subtitle, nothing else";
  }
}

TEST_F(SaavnAdapter, ACallbackAfterThePlayerIsGoneDoesNothing) {
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  arrived();
  // Turned on before play(0), so that the callback of that play is still waiting when the player
  // goes.
  app_->setCallbacksLater(true);
  ASSERT_TRUE(app_->play(0));
  // Weak, so the test does not hold the player itself and the null check below tells whether the
  // pending callback does.
  Weak<> player(app_->player());
  makeApp();  // the old app goes before the main queue runs its callback
  EXPECT_EQ(player.lock().get(), nullptr) << "the callback must not keep the player alive";
  EXPECT_TRUE(arrived().empty());
  // Launched only after the checks, so nothing the new app sends can be taken for a message from
  // the old player.
  app_->launch();
}

}  // namespace
