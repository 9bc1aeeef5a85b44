// The Audiomack adapter in the simulated Audiomack app: what the receiver
// gets as the user plays and edits the queue, and the receiver asks for a
// skip or an update.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "foundation/NSString.h"
#include "hosts/audiomack/audiomack_host.h"
#include "hosts/kit/image_service.h"
#include "hosts/kit/sd_web_image.h"
#include "notifications/NSNotificationCenter.h"
#include "objc/block.h"
#include "objc/runtime.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/held_downloads.h"
#include "tests/adapters/support/receiver.h"
#include "tests/adapters/support/sd_web_image_fixture.h"
#include "tests/adapters/support/track_checks.h"

using adapter_test::NextTrack;
using adapter_test::settle;
using hosts::TrackInfo;
namespace sd = hosts::sdwebimage;

namespace {

// Checks what the adapter sends for the song after the current one, by acting on a simulated app
// and reading the receiver. The fixture's helpers fill the queue, play, and collect the messages
// that one action caused. Expected tracks are often read back from the app's queue after the
// action, because edits and shuffles change what comes next. Whether a picture is already cached
// decides if a send happens at once or after a download, so several tests arrange the cache, count
// downloads or hold them back first.
const TrackInfo kA{"Suge", "DaBaby"};
const TrackInfo kB{"Mo Bamba", "Sheck Wes"};
const TrackInfo kC{"Panda", "Desiigner"};
const TrackInfo kD{"Hot", "Young Thug"};
const std::string kApp = audiomack::kBundleIdentifier;

// The helpers differ in when they clear the receiver. enqueueAll leaves its messages in place,
// queueAndPlay clears after its work has settled, and sentBy clears before the action. Counts
// taken from sentBy therefore belong to that action alone and are not running totals.
class AudiomackAdapter
    : public adapter_test::SdWebImageAppTest<"audiomack", audiomack::AudiomackHost> {
 protected:
  // A new app, launched, in place of the test's.
  void relaunch() {
    makeApp();
    app_->launch();
  }

  // Queues the tracks and lets what that sent arrive (the first one enqueued
  // is the next song while none is current).
  void enqueueAll(std::initializer_list<TrackInfo> tracks) {
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(settle());
  }
  // Queues the tracks, plays the one at `current`, and forgets what arrived so far.
  void queueAndPlay(std::initializer_list<TrackInfo> tracks, long current = 0) {
    enqueueAll(tracks);
    ASSERT_TRUE(app_->play(current));
    // Settling comes before the clear, as a send still on its way would otherwise arrive later and
    // be counted for the next action.
    ASSERT_TRUE(settle());
    receiver_.clear();
  }
  // What one action of the app made the receiver get.
  std::vector<NextTrack> sentBy(const std::function<void()>& action) {
    receiver_.clear();
    action();
    EXPECT_TRUE(settle());
    return receiver_.messages();
  }
  id controller() const { return app_->controller(); }
};

void expectTrack(const NextTrack& m, const TrackInfo& track) {
  EXPECT_TRUE(adapter_test::isNextTrack(m, kApp, track, adapter_test::Skipable::kAbsent));
}

void expectEmptySend(const NextTrack& m) {
  EXPECT_EQ(m.app, kApp);
  EXPECT_FALSE(m.hasMetadata) << "no next song: the empty send";
}

TEST_F(AudiomackAdapter, SendsTheNextSongWithTheAppsOwnArtworkAfterItsDownload) {
  enqueueAll({kA, kB, kC});
  // Taken after enqueueAll, because the first enqueue already sends A as the next song and may
  // download its picture. The difference below then covers the play alone, which needs one
  // picture, B's.
  size_t downloads = sd::downloadsRequested();
  std::vector<NextTrack> got = sentBy([&] { ASSERT_TRUE(app_->play(0)); });
  ASSERT_EQ(got.size(), 1u);
  // At the app's own size, as the manager gave it.
  EXPECT_TRUE(adapter_test::isNextTrack(got[0], kApp, kB, adapter_test::Skipable::kAbsent,
                                        audiomack::kArtworkPoints));
  EXPECT_EQ(sd::downloadsRequested(), downloads + 1);
}

TEST_F(AudiomackAdapter, ACachedImageIsSentBeforeTheFetchReturnsWithoutADownload) {
  queueAndPlay({kA, kB, kC});  // B's picture is in the disk cache now
  size_t downloads = sd::downloadsRequested();
  adapter_test::HeldDownloads held;  // a download would wait behind this
  // The message is sent straight to the controller and the receiver is read without a settle, so
  // only a send made inside this call can be seen.
  msgSend<void>(controller(), "playSongAtIndex:"_sel, 0LL);
  std::vector<NextTrack> got = receiver_.messages();
  ASSERT_EQ(got.size(), 1u) << "sent from within the hook, at once";
  expectTrack(got[0], kB);
  EXPECT_EQ(sd::downloadsRequested(), downloads);
}

TEST_F(AudiomackAdapter, NoSongAfterTheCurrentOneMakesTheEmptySend) {
  struct Row {
    const char* name;
    std::vector<TrackInfo> queue;
    bool looksUpASong;  // whether the update asks songAtIndex:
  };
  const Row kCases[] = {{"an empty queue", {}, false}, {"one song, current", {kA}, true}};
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    relaunch();
    for (const TrackInfo& t : row.queue) ASSERT_TRUE(app_->enqueue(t));
    if (!row.queue.empty()) {
      ASSERT_TRUE(app_->play(0));
    }
    ASSERT_TRUE(settle());
    long lookups = app_->songLookups();
    std::vector<NextTrack> got = sentBy([&] { control("manualUpdate"); });
    EXPECT_EQ(app_->songLookups() > lookups, row.looksUpASong);
    ASSERT_EQ(got.size(), 1u);
    expectEmptySend(got[0]);
  }
}

TEST_F(AudiomackAdapter, EveryFetchSendsEvenForTheSameNextSong) {
  queueAndPlay({kA, kB});
  std::vector<NextTrack> got = sentBy([&] {
    ASSERT_TRUE(app_->play(0));
    ASSERT_TRUE(app_->play(0));
    control("manualUpdate");
  });
  // Two plays and one update make three fetches, and none is dropped for naming the same song as
  // the one before.
  ASSERT_EQ(got.size(), 3u);
  for (const NextTrack& m : got) expectTrack(m, kB);
}

TEST_F(AudiomackAdapter, PlayingAndShufflingAlwaysFetch) {
  struct Row {
    const char* name;
    std::function<void(id controller, id song)> call;
  };
  const Row kCases[] = {
      {"playSongAtIndex:", [](id c, id) { msgSend<void>(c, "playSongAtIndex:"_sel, 1LL); }},
      {"playItem:", [](id c, id song) { msgSend<void>(c, "playItem:"_sel, song); }},
      {"playNext", [](id c, id) { msgSend<void>(c, "playNext"_sel); }},
      {"playURL:forID:",
       [](id c, id song) {
         msgSend<void>(c, "playURL:forID:"_sel, nil, msgSend<Ref<>>(song, "itemId"_sel));
       }},
      {"playLocalSong:localURL:",
       [](id c, id song) { msgSend<void>(c, "playLocalSong:localURL:"_sel, song, nil); }},
      {"playPrev:", [](id c, id) { msgSend<void>(c, "playPrev:"_sel, nil); }},
      {"toggleShuffle", [](id c, id) { msgSend<void>(c, "toggleShuffle"_sel); }},
  };
  // The rows run one after another on the same controller without a relaunch, so each starts from
  // wherever the previous call left the current song. That is why the expected song is worked out
  // after each call and not listed in the table.
  queueAndPlay({kA, kB, kC, kD}, 2);
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    Ref<> song = audiomack::makeSong(kB);
    std::vector<NextTrack> got = sentBy([&] { row.call(controller(), song); });
    ASSERT_EQ(got.size(), 1u);
    std::vector<TrackInfo> queue = app_->queue();
    size_t next = static_cast<size_t>(app_->currentIndex() + 1);
    // With four songs, a current index of 3 gives 4 here, which is past the end, and the empty
    // send is expected instead of a track.
    if (next < queue.size()) {
      expectTrack(got[0], queue[next]);
    } else {
      expectEmptySend(got[0]);
    }
  }
}

TEST_F(AudiomackAdapter, QueueEditsFetchOnlyAtThePlaceAfterTheCurrentSong) {
  struct Row {
    const char* name;
    std::function<hosts::StepResult(audiomack::AudiomackHost&)> edit;
    bool fetches;
  };
  // The queue is A B C D with B current: the place after it is 2.
  const Row kCases[] = {
      {"move from the next place", [](auto& app) { return app.move(2, 3); }, true},
      {"move to the next place", [](auto& app) { return app.move(3, 2); }, true},
      {"move elsewhere", [](auto& app) { return app.move(0, 3); }, false},
      {"add at the next place", [](auto& app) { return app.insert(2, kA); }, true},
      {"add elsewhere", [](auto& app) { return app.insert(4, kA); }, false},
      {"remove the next song", [](auto& app) { return app.remove(2); }, true},
      {"remove another song", [](auto& app) { return app.remove(3); }, false},
  };
  // Moving 2 to 3 or 3 to 2 both give A B D C, so D is sent. Inserting at 2 gives A B A C D and
  // sends A, and removing 2 gives A B D and sends D. Moving 0 to 3 shifts B to index 0, which
  // makes the place after it 1, and neither end of the move touches that.
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // A new app for each row, since an edit left over from the row before would change both the
    // queue and the current index.
    relaunch();
    queueAndPlay({kA, kB, kC, kD}, 1);
    std::vector<NextTrack> got = sentBy([&] { ASSERT_TRUE(row.edit(*app_)); });
    if (!row.fetches) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    expectTrack(got[0], app_->queue()[static_cast<size_t>(app_->currentIndex() + 1)]);
  }
}

TEST_F(AudiomackAdapter, SkipRemovesTheNextSongThenTheAppRedrawsAfterTheNewSend) {
  queueAndPlay({kA, kB, kC, kD}, 1);
  ASSERT_TRUE(app_->play(2));  // D's picture into the cache, so the skip's send is at once
  // Back to B, so that C is the next song again and is the one the skip removes.
  ASSERT_TRUE(app_->play(1));
  ASSERT_TRUE(settle());
  receiver_.clear();
  // The start value of -1 means that the notification did not come at all, while 0 would mean that
  // it came before the send.
  std::atomic<long> sentWhenPosted{-1};
  Ref<Block> observer =
      makeBlock<void(id)>([&](id) { sentWhenPosted = static_cast<long>(receiver_.count()); });
  // With a nil queue the block runs synchronously on the posting thread, so the count it reads is
  // the one at the moment of posting.
  Ref<> token = msgSend<Ref<>>(NSNotificationCenter::defaultCenter(),
                               "addObserverForName:object:queue:usingBlock:"_sel, "songChanged"_ns,
                               nil, nil, observer.get());
  long refreshes = app_->displayRefreshes();

  control("skipNext");
  ASSERT_TRUE(settle());
  // The block refers to a local variable of this test, so the observer has to be gone before the
  // test returns.
  msgSend<void>(NSNotificationCenter::defaultCenter(), "removeObserver:"_sel, token);

  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kD}));
  EXPECT_EQ(app_->currentIndex(), 1);
  std::vector<NextTrack> got = receiver_.messages();
  // Only the removal's hook sends here, so a second message would mean that the skip had started a
  // fetch of its own.
  ASSERT_EQ(got.size(), 1u) << "the removal's hook sends; the skip itself does not";
  expectTrack(got[0], kD);
  EXPECT_EQ(sentWhenPosted, 1) << "songChanged comes after the new next song was sent";
  EXPECT_EQ(app_->displayRefreshes(), refreshes + 1);
}

TEST_F(AudiomackAdapter, SkipWithoutAnUpcomingSongDoesNothing) {
  struct Row {
    const char* name;
    std::vector<TrackInfo> queue;
  };
  const Row kCases[] = {{"an empty queue", {}}, {"the last song current", {kA, kB}}};
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    relaunch();
    for (const TrackInfo& t : row.queue) ASSERT_TRUE(app_->enqueue(t));
    if (!row.queue.empty()) {
      // Two songs give index 1, the last one. The guard above keeps an empty queue from asking for
      // index -1.
      ASSERT_TRUE(app_->play(static_cast<long>(row.queue.size()) - 1));
    }
    ASSERT_TRUE(settle());
    long refreshes = app_->displayRefreshes();
    // Called on the controller itself, so the skip has already run when sentBy settles, even
    // though it leaves no message to wait for.
    std::vector<NextTrack> got = sentBy([&] { msgSend<void>(controller(), "skipNext"_sel); });
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(app_->queue(), row.queue);
    EXPECT_EQ(app_->displayRefreshes(), refreshes) << "no songChanged";
  }
}

TEST_F(AudiomackAdapter, AManagerWithOnlyTheNewerSelectorStillDownloads) {
  // Chosen before the queue is filled, because the first enqueue already causes a send and may
  // start a download.
  sd::setSelector(sd::Selector::kLoad);
  enqueueAll({kA, kB});
  size_t downloads = sd::downloadsRequested();
  std::vector<NextTrack> got = sentBy([&] { ASSERT_TRUE(app_->play(0)); });
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
  EXPECT_EQ(sd::downloadsRequested(), downloads + 1);
}

TEST_F(AudiomackAdapter, AManagerWithBothSelectorsDownloadsOnceThroughTheOlderOne) {
  sd::setSelector(sd::Selector::kBoth);
  enqueueAll({kA, kB});
  size_t older = sd::downloadsRequestedThrough(sd::Selector::kDownload);
  size_t newer = sd::downloadsRequestedThrough(sd::Selector::kLoad);
  std::vector<NextTrack> got = sentBy([&] { ASSERT_TRUE(app_->play(0)); });
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
  EXPECT_EQ(sd::downloadsRequestedThrough(sd::Selector::kDownload), older + 1);
  EXPECT_EQ(sd::downloadsRequestedThrough(sd::Selector::kLoad), newer);
}

TEST_F(AudiomackAdapter, ADownloadWithoutAPictureSendsTitleAndArtistOnly) {
  enqueueAll({kA, kB});
  // Both modes can use the same queue. Filling it made A the next song and not B, and neither mode
  // yields a picture of B that a cache could serve to the second pass.
  for (hosts::ArtworkMode mode : {hosts::ArtworkMode::kNil, hosts::ArtworkMode::kFail}) {
    app_->setArtworkMode(mode);
    std::vector<NextTrack> got = sentBy([&] { ASSERT_TRUE(app_->play(0)); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].title, kB.title);
    EXPECT_EQ(got[0].subtitle, kB.artist);
    EXPECT_EQ(got[0].metadata.size(), 2u) << "title and subtitle, nothing else";
  }
}

TEST_F(AudiomackAdapter, ADownloadThatNeverEndsSendsNothing) {
  enqueueAll({kA, kB});
  // Set only after enqueueAll has settled, so that the download left without an end is B's and not
  // one started by filling the queue.
  app_->setArtworkMode(hosts::ArtworkMode::kNever);
  std::vector<NextTrack> got = sentBy([&] { ASSERT_TRUE(app_->play(0)); });
  EXPECT_TRUE(got.empty());
  // Drops the unanswered request from the shared image service, where it would otherwise outlast
  // this test.
  hosts::ImageService::shared().forgetPending();
}

// A download that ends after its controller is gone sends nothing and does
// not reach the controller.
TEST_F(AudiomackAdapter, ADownloadAfterItsControllerIsGoneDoesNothing) {
  enqueueAll({kA, kB});
  // Filling the queue has already sent A. Clearing that makes the final count of zero speak for
  // B's download alone.
  receiver_.clear();
  // The hold starts before the play, so the download is still under way when the app and its
  // controller are destroyed.
  adapter_test::HeldDownloads held;
  ASSERT_TRUE(app_->play(0));
  Weak<> controller(app_->controller());
  app_.reset();
  ASSERT_EQ(controller.lock().get(), nullptr) << "the download must not keep the controller alive";
  held.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 0u);
  // The reset left app_ empty, so a new app takes its place before the fixture's teardown runs.
  relaunch();
}

}  // namespace
