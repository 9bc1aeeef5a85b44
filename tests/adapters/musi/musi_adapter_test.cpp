// The Musi adapter in the simulated Musi app: what the receiver gets as the
// user plays, edits the up-next queue and shuffles, and the receiver asks
// for a skip or an update.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/NSDictionary.h"
#include "hosts/kit/image_service.h"
#include "hosts/kit/sd_web_image.h"
#include "hosts/musi/musi_host.h"
#include "objc/runtime.h"
#include "tests/adapters/support/adapter_fixture.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/held_downloads.h"
#include "tests/adapters/support/sd_web_image_fixture.h"
#include "tests/adapters/support/track_checks.h"
#include "uikit/UIApplication.h"

using adapter_test::NextTrack;
using hosts::TrackInfo;
namespace sd = hosts::sdwebimage;

namespace {

// Runs the Musi adapter in a simulated app and checks its messages as the user plays, edits and
// shuffles. Hooks on the app's session fetch the next track, and it is sent when it differs from
// the last one sent; here even an update request does not repeat it. Thumbnails come from the
// image library's disk cache or from a download, which decides whether a message goes out at once
// or later. A skip leaves the queue alone and asks one of the app's track providers to move on.
const TrackInfo kA{"Dreams", "Fleetwood Mac"};
const TrackInfo kB{"Go Your Own Way", "Fleetwood Mac"};
const TrackInfo kC{"The Chain", "Fleetwood Mac"};
const TrackInfo kD{"Landslide", "Fleetwood Mac"};
const TrackInfo kE{"Rhiannon", "Fleetwood Mac"};
const std::string kApp = musi::kBundleIdentifier;

class MusiAdapter : public adapter_test::SdWebImageAppTest<"musi", musi::MusiHost> {
 protected:
  // Queues A B C D, plays A, and takes the B that it sent.
  void playAOfABCD() {
    for (const TrackInfo& t : {kA, kB, kC, kD}) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(app_->play(0));
    // The last message alone is checked, so it does not matter whether earlier steps also sent
    // something.
    std::vector<NextTrack> got = arrived();
    ASSERT_FALSE(got.empty());
    ASSERT_EQ(got.back().title, kB.title);
  }
  id session() const { return app_->session(); }
};

void expectTrack(const NextTrack& m, const TrackInfo& track) {
  EXPECT_TRUE(adapter_test::isNextTrack(m, kApp, track, adapter_test::Skipable::kYes));
}

TEST_F(MusiAdapter, SendsTheNextTrackWithItsThumbnailAndSkipable) {
  for (const TrackInfo& t : {kA, kB, kC}) ASSERT_TRUE(app_->enqueue(t));
  // Takes anything sent while queueing, so that the single message below belongs to play(0).
  arrived();
  ASSERT_TRUE(app_->play(0));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(adapter_test::isNextTrack(got[0], kApp, kB, adapter_test::Skipable::kYes,
                                        musi::kThumbnailPoints));
}

TEST_F(MusiAdapter, EachHookFetchesAndAnUnchangedNextTrackGoesOnce) {
  struct Row {
    const char* name;
    std::function<void(id session)> call;
  };
  // The hooked methods are called directly on the session, which tests each hook without the
  // others being set off by a user action.
  const Row kCases[] = {
      {"now-playing update",
       [](id s) { msgSend<void>(s, "updateNowPlayingCenterWithInfo:"_sel, NSDictionary::of({})); }},
      {"settings mode change",
       [](id s) {
         msgSend<void>(s, "musicControllerSettingsDidChangeMode:"_sel,
                       msgSend<Ref<>>(s, "settings"_sel));
       }},
      {"up-next change",
       [](id s) { msgSend<void>(s, "musicControllerDidChangeUpNextQueue:sender:"_sel, nil, nil); }},
  };
  playAOfABCD();
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    row.call(session());
    EXPECT_TRUE(arrived().empty()) << "the next track is the one last sent";
    // A new next track, put in place without telling anyone: the hook's fetch finds it.
    Ref<> track = musi::makeTrack({std::string("New for ") + row.name, "Fleetwood Mac"});
    msgSend<void>(session(), "insertTrack:atIndex:"_sel, track, NSInteger{1});
    row.call(session());
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u);
    expectTrack(got[0], musi::trackInfo(track));
  }
}

TEST_F(MusiAdapter, AnUpdateRequestDoesNotResendAnUnchangedNextTrack) {
  playAOfABCD();
  // B is still next and was already sent, so the request has no visible effect until E takes its
  // place.
  control("manualUpdate");
  EXPECT_TRUE(arrived().empty());
  ASSERT_TRUE(app_->insert(1, kE));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kE);
}

TEST_F(MusiAdapter, ACachedThumbnailIsSentAtOnceAndAnotherAfterItsDownload) {
  playAOfABCD();               // B's thumbnail is in the disk cache now
  ASSERT_TRUE(app_->play(1));  // C's too
  // C is now the last track sent, which makes B count as a change when A is played again below.
  arrived();
  {
    adapter_test::HeldDownloads held;  // a download would wait behind this
    size_t downloads = sd::downloadsRequested();
    size_t before = receiver_.count();
    ASSERT_TRUE(app_->play(0));
    // Read without waiting: with downloads held, the message can have come just from the cached
    // thumbnail.
    ASSERT_EQ(receiver_.count(), before + 1) << "B sent from within the hook, at once";
    EXPECT_EQ(sd::downloadsRequested(), downloads);
    ASSERT_TRUE(app_->insert(1, kE));  // E's thumbnail was never downloaded
    EXPECT_EQ(receiver_.count(), before + 1) << "E waits for its download";
  }
  // Leaving the block lets downloads go on. B's message was counted but not taken, so it comes out
  // here ahead of E's.
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 2u);
  expectTrack(got[0], kB);
  expectTrack(got[1], kE);
}

TEST_F(MusiAdapter, IsShufflingOnlyForMode2) {
  struct Row {
    long mode;
    BOOL shuffling;
  };
  // 3 and -2 also have the bit with value 2 set, so a bit test would wrongly call them shuffled;
  // the mode must equal 2.
  const Row kCases[] = {{0, NO}, {1, NO}, {2, YES}, {3, NO}, {-2, NO}};
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.mode);
    app_->setMode(row.mode);
    EXPECT_EQ(msgSend<BOOL>(session(), "isShuffling"_sel), row.shuffling);
  }
  // A message to nil returns zero, so a session without settings reads as mode 0.
  msgSend<void>(session(), "setSettings:"_sel, nil);
  EXPECT_FALSE(msgSend<BOOL>(session(), "isShuffling"_sel)) << "no settings";
}

TEST_F(MusiAdapter, SkipAsksTheRightProviderThenSendsTheTrackAfter) {
  struct Row {
    const char* name;
    bool playlist;
    long mode;
    std::string asked;
  };
  // Without a playlist the mode makes no difference. With one, mode 2 asks for a shuffled track,
  // and the other modes tried ask for the one following the current track, A, whose title is in
  // the log entry.
  const Row kCases[] = {
      {"a mix", false, 0, "fetchNextTrack"},
      {"a mix, shuffled", false, 2, "fetchNextTrack"},
      {"a shuffled playlist", true, 2, "fetchNextTrackShuffle"},
      {"a playlist in order", true, 0, "fetchNextTrackLinearWithTrack: Dreams"},
      {"a playlist in mode 1", true, 1, "fetchNextTrackLinearWithTrack: Dreams"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // A new app for each row starts with an empty provider log, so the comparison with a single
    // entry holds for every row.
    makeApp();
    app_->launch();
    playAOfABCD();
    app_->setPlaylistProvider(row.playlist);
    app_->setMode(row.mode);
    // Changing the provider or mode may send something; it is taken before the skip is measured.
    arrived();
    std::string skipped = app_->peekedTitle();
    std::vector<TrackInfo> queue = app_->queue();

    control("skipNext");
    ASSERT_EQ(app_->providerLog(), std::vector<std::string>{row.asked});
    EXPECT_EQ(app_->queue(), queue) << "nothing is removed from the queue";
    // The track after the skip is read from the app and not written in the table, as a shuffled
    // choice has no fixed title.
    std::string after = app_->peekedTitle();
    EXPECT_NE(after, skipped);
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u) << "the skip sends the track after the skipped one";
    EXPECT_EQ(got[0].title, after);
    EXPECT_EQ(got[0].metadata.at("skipable"), plist::Value(true));
  }
}

TEST_F(MusiAdapter, WithoutANextTrackTheSkipDoesNothingAndTheFetchSendsEmpty) {
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  arrived();
  ASSERT_TRUE(app_->play(1));
  std::vector<NextTrack> got = arrived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].hasMetadata) << "the empty send";

  control("skipNext");
  EXPECT_TRUE(arrived().empty()) << "not even the empty send";
  // No provider was asked either: the skip stops once it finds no next track.
  EXPECT_TRUE(app_->providerLog().empty());

  // B becomes next again: it is still the last one sent.
  ASSERT_TRUE(app_->play(0));
  EXPECT_TRUE(arrived().empty());
}

TEST_F(MusiAdapter, AThumbnailDownloadWithoutAPictureSendsNoArtwork) {
  for (const TrackInfo& t : {kA, kB, kC}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  arrived();
  struct Row {
    hosts::ArtworkMode mode;
    long play;
    TrackInfo next;
  };
  // Each row moves to a different next track, C and then B. With the same one twice, the second
  // row would send nothing.
  const Row kCases[] = {{hosts::ArtworkMode::kNil, 1, kC}, {hosts::ArtworkMode::kFail, 0, kB}};
  for (const auto& [mode, play, next] : kCases) {
    // B's thumbnail was stored by the first play; left in the cache, it would be sent in the
    // second row without any download to fail.
    sd::clearDiskCache();
    app_->setArtworkMode(mode);
    ASSERT_TRUE(app_->play(play));
    std::vector<NextTrack> got = arrived();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].title, next.title);
    EXPECT_FALSE(got[0].artwork.has_value());
    EXPECT_EQ(got[0].metadata.at("skipable"), plist::Value(true));
  }
}

// An app whose image library lacks the download selector: the adapter does
// not send it (the app would end), and sends nothing for that track.
TEST_F(MusiAdapter, AManagerWithoutTheDownloadSelectorIsNotSentIt) {
  // Set before anything is played, so that B's thumbnail already needs the selector that is not
  // there.
  sd::setSelector(sd::Selector::kLoad);
  for (const TrackInfo& t : {kA, kB}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  EXPECT_TRUE(arrived().empty());
  sd::setSelector(sd::Selector::kDownload);
}

TEST_F(MusiAdapter, HandlersWithoutTheAppsViewControllersDoNothing) {
  playAOfABCD();
  // The handlers find the app's objects by way of the application delegate. With none set, the
  // skip reaches no provider and the update has no track to fetch.
  UIApplication::shared()->setDelegate(nil);
  control("skipNext");
  control("manualUpdate");
  EXPECT_TRUE(arrived().empty());
  EXPECT_TRUE(app_->providerLog().empty());
}

}  // namespace
