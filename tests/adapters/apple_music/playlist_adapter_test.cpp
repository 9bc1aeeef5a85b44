// The Apple Music adapter in the Music app that has the legacy playlist
// manager: what the receiver gets as the user plays and edits the queue, and
// as the receiver asks for a skip or an update.
#include <functional>

#include "objc/runtime.h"
#include "tests/adapters/apple_music/music_test.h"
#include "tests/adapters/support/held_downloads.h"

namespace {

using namespace music_test;
using apple_music::Way;

// Plays, edits, shuffles and skips through a host app's queue and checks which changes make the
// adapter send, and what it sends. One process setup serves the suite, while launch gives each
// test, and each row of some tables, a new app with an empty queue. queueUp settles and clears the
// receiver, so later counts and control totals start from zero there. Tests about timing hold the
// downloads back or release the queue between an action and the settle that would finish its work.
class PlaylistWay : public MusicAdapter {
 protected:
  static void SetUpTestSuite() { setUpProcess(Way::kPlaylist); }
  void SetUp() override { launch(Way::kPlaylist); }
};

TEST_F(PlaylistWay, HooksThePlaylistManagerAndNothingOfTheCoordinatorWay) {
  const adapters::InstallReport* report = adapters::installReport();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->way, "playlist");
  EXPECT_TRUE(report->allInstalled()) << report->text();
  for (const adapters::StepReport& step : report->steps) {
    EXPECT_EQ(step.className, "MPCMediaPlayerLegacyPlaylistManager") << step.line();
  }
  Class coordinator = objc_getClass("MPAVQueueCoordinator");
  Class controller = objc_getClass("MPCQueueController");
  // Both classes must exist for the checks below to mean anything, as class_respondsToSelector
  // also answers false for a nil class.
  ASSERT_NE(coordinator, nullptr);
  ASSERT_NE(controller, nullptr);
  EXPECT_FALSE(class_respondsToSelector(coordinator, "nextItem"_sel));
  EXPECT_FALSE(class_respondsToSelector(coordinator, "fetchOndeck"_sel));
  EXPECT_FALSE(class_respondsToSelector(controller, "skipNext"_sel));
  // A coordinator made here and asked directly shows that its depth method still gives the app's
  // own answer in this process.
  Ref<> made = msgSend<Ref<>>(coordinator, "new"_sel);
  EXPECT_EQ(msgSend<long long>(made, "_preferredQueueDepthWithFirstItem:"_sel, nil),
            apple_music::kOwnQueueDepth)
      << "the app's own depth";
}

TEST_F(PlaylistWay, SendsTheItemAfterTheCurrentOneEveryTimeThePlayerMoves) {
  queueUp({kA, kB, kC, kD, kE});
  std::vector<NextTrack> got = playAndSettle(2);
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kD);
  // Nothing is remembered: the same next item is sent again.
  got = playAndSettle(2);
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kD);
  got = playAndSettle(4);
  ASSERT_EQ(got.size(), 1u);
  expectEmpty(got[0]);
}

TEST_F(PlaylistWay, MovesAndRemovalsFetchOnlyWhenTheyTouchThePlaceAfterTheCurrentItem) {
  struct Row {
    const char* name;
    std::function<hosts::StepResult(apple_music::AppleMusicHost&)> step;
    bool sends;
  };
  // Each row starts from A B C D E with B current.
  const Row kCases[] = {
      {"move the next item away", [](auto& app) { return app.move(2, 4); }, true},
      {"move an item into the next place", [](auto& app) { return app.move(4, 2); }, true},
      // The test reads the current index after the move.
      {"move an earlier item to the front of the next place",
       [](auto& app) { return app.move(3, 0); }, true},
      {"move an earlier item behind", [](auto& app) { return app.move(0, 3); }, false},
      {"move behind the next item", [](auto& app) { return app.move(3, 4); }, false},
      {"remove the next item", [](auto& app) { return app.remove(2); }, true},
      {"remove a later item", [](auto& app) { return app.remove(3); }, false},
      {"remove an earlier item", [](auto& app) { return app.remove(0); }, false},
  };
  // The place that matters is the one after the current item once the step is done. Moving 3 to 0
  // gives D A B C E with B now at 2, so the place is 3, where D came from, and C is sent. Moving 0
  // to 3 gives B C D A E with B at 0, so the place is 1, which neither end of the move touches.
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // A new app for each row keeps one row's edit out of the next row's starting queue.
    launch(Way::kPlaylist);
    queueUp({kA, kB, kC, kD, kE});
    ASSERT_EQ(playAndSettle(1).size(), 1u);
    size_t seen = receiver_.count();
    ASSERT_TRUE(row.step(*app_));
    ASSERT_TRUE(settle());
    std::vector<NextTrack> got = arrivedSince(seen);
    if (!row.sends) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    // The expected track is read from the queue after the step, so the rows need not name it.
    // Moving 2 to 4 leaves A B D E C, which makes it D.
    expectTrack(got[0], app_->queue()[app_->currentIndex() + 1]);
  }
}

TEST_F(PlaylistWay, SkipInTheMiddleRemovesTheNextItemAndSendsItsSuccessorTwice) {
  queueUp({kA, kB, kC, kD});
  ASSERT_EQ(playAndSettle(1).size(), 1u);
  // The total of 3 is one send from the play and two from the skip.
  control("skipNext", 3);
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kB, kD}));
  EXPECT_EQ(app_->currentIndex(), 1);
  std::vector<NextTrack> got = arrivedSince(1);
  ASSERT_EQ(got.size(), 2u) << "once from the removal's hook, once from the skip itself";
  expectTrack(got[0], kD);
  expectTrack(got[1], kD);
}

TEST_F(PlaylistWay, SkipAtTheEndRemovesTheFirstItemAndSendsTheItemNowFirst) {
  queueUp({kA, kB, kC, kD, kE});
  ASSERT_EQ(playAndSettle(4).size(), 1u);  // the empty send
  // Nothing follows E, so the skip takes out A at index 0 and the current index slides from 4 to
  // 3. That removal does not touch the place after the current item, so its hook stays silent and
  // only the skip's own send arrives. This is why one message is expected here and two for a skip
  // in the middle.
  control("skipNext", 2);
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kB, kC, kD, kE}));
  EXPECT_EQ(app_->currentIndex(), 3) << "the current item keeps playing";
  std::vector<NextTrack> got = arrivedSince(1);
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
}

TEST_F(PlaylistWay, SkipOfTheOnlyItemRemovesNothingAndMakesTheEmptySend) {
  queueUp({kA});
  ASSERT_EQ(playAndSettle(0).size(), 1u);
  // The play already made one empty send, as A has no successor, so the skip's send is the second.
  control("skipNext", 2);
  EXPECT_EQ(app_->queue(), std::vector<TrackInfo>{kA});
  std::vector<NextTrack> got = arrivedSince(1);
  ASSERT_EQ(got.size(), 1u);
  expectEmpty(got[0]);
}

TEST_F(PlaylistWay, UpdateSendsTheNextItemAgain) {
  queueUp({kA, kB});
  ASSERT_EQ(playAndSettle(0).size(), 1u);
  control("manualUpdate", 2);
  std::vector<NextTrack> got = arrivedSince(1);
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
}

TEST_F(PlaylistWay, OnlyPlaylistManagersMadeAfterLoadAnswerTheReceiver) {
  queueUp({kA, kB, kC});
  ASSERT_EQ(playAndSettle(0).size(), 1u);
  expectOnlyObjectsMadeAfterLoadAnswer(kB);
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kC})) << "this app's skip happened";
}

TEST_F(PlaylistWay, ShufflingSendsTheNewNextItem) {
  queueUp({kA, kB, kC, kD, kE});
  ASSERT_EQ(playAndSettle(0).size(), 1u);
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    size_t seen = receiver_.count();
    ASSERT_TRUE(app_->shuffle(on));
    ASSERT_TRUE(settle());
    std::vector<NextTrack> got = arrivedSince(seen);
    ASSERT_EQ(got.size(), 1u);
    // Reading the queue after the shuffle keeps the test free of any particular shuffled order.
    expectTrack(got[0], app_->queue()[app_->currentIndex() + 1]);
  }
}

TEST_F(PlaylistWay, WithoutACatalogThePlaceholderIsSentAtOnce) {
  struct Row {
    const char* name;
    apple_music::Catalog catalog;
  };
  const Row kCases[] = {
      {"no catalog block", apple_music::Catalog::kOff},
      {"a block that gives no catalog", apple_music::Catalog::kNilOne},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    launch(Way::kPlaylist);
    apple_music::setCatalog(row.catalog);
    queueUp({kA, kB});
    adapter_test::HeldDownloads held;  // nothing may wait for the download thread
    ASSERT_TRUE(app_->play(0));
    // There is no settle between the play and this count, so a send put off to a later turn of the
    // main loop would leave it at zero.
    ASSERT_EQ(receiver_.count(), 1u) << "sent before the hooked method returned";
    expectPlaceholder(receiver_.messages()[0], kB);
  }
}

TEST_F(PlaylistWay, AnItemWithACatalogIsSentOnlyFromTheCatalogsCompletion) {
  queueUp({kA, kB});
  {
    // The inner block limits the hold. When it ends the downloads go on, and the settle after it
    // can bring the send.
    adapter_test::HeldDownloads held;
    ASSERT_TRUE(app_->play(0));  // a send from the hook would have arrived by now
    EXPECT_EQ(receiver_.count(), 0u);
  }
  ASSERT_TRUE(settle());
  ASSERT_EQ(receiver_.count(), 1u);
  expectTrack(receiver_.messages()[0], kB);
}

TEST_F(PlaylistWay, ACatalogWithoutAnImageLeavesMediaItemsTheirOwnArtwork) {
  // Replaces the working mode that launch has set, so the catalog answers without an image for
  // each item of this test.
  app_->setArtworkMode(hosts::ArtworkMode::kNil);
  ASSERT_TRUE(app_->enqueue(kA));
  ASSERT_TRUE(app_->enqueueMedia(kB));
  ASSERT_TRUE(app_->enqueue(kC));
  // queueUp makes only generic items, so the mixed queue is built by hand above. With an empty
  // list it just settles and clears the receiver.
  queueUp({});
  std::vector<NextTrack> got = playAndSettle(0);
  ASSERT_EQ(got.size(), 1u);
  expectTitles(got[0], kB);
  ASSERT_TRUE(got[0].artwork.has_value());
  EXPECT_TRUE(adapter_test::hasPixels(
      *got[0].artwork, apple_music::mediaArtworkPixels(kB, kArtworkPixels, kArtworkPixels)))
      << "the media item's own artwork at 60 points";

  got = playAndSettle(1);
  ASSERT_EQ(got.size(), 1u);
  expectTitles(got[0], kC);
  // The title and subtitle are already checked, so a size of two leaves no room for artwork.
  EXPECT_EQ(got[0].metadata.size(), 2u) << "a generic item has no artwork of its own";
}

TEST_F(PlaylistWay, ACatalogThatNeverAnswersSendsNothing) {
  app_->setArtworkMode(hosts::ArtworkMode::kNever);
  queueUp({kA, kB});
  EXPECT_TRUE(playAndSettle(0).empty());
  // One unanswered request proves that the adapter did ask for the image, so the silence comes
  // from the missing answer and not from a fetch that was skipped. TearDown forgets the request
  // before it settles.
  EXPECT_EQ(hosts::ImageService::shared().unansweredCount(), 1u);
}

TEST_F(PlaylistWay, AnAddedContextIsSentWhenTheAppCompletesIt) {
  for (bool withCompletion : {true, false}) {
    SCOPED_TRACE(withCompletion ? "with a completion handler" : "with a nil completion handler");
    launch(Way::kPlaylist);
    queueUp({kA, kB});
    ASSERT_EQ(playAndSettle(0).size(), 1u);
    ASSERT_TRUE(app_->add(kE, withCompletion));
    // Waits for the image service alone. A settle here would also let the app complete the add,
    // and the state before completion could no longer be checked.
    ASSERT_TRUE(hosts::ImageService::shared().waitIdle(std::chrono::seconds(2)));
    EXPECT_EQ(receiver_.count(), 1u) << "nothing before the app completes";
    ASSERT_TRUE(settle());
    EXPECT_EQ(app_->addsCompleted(), withCompletion ? 1 : 0) << "the app's own completion ran";
    std::vector<NextTrack> got = arrivedSince(1);
    ASSERT_EQ(got.size(), 1u);
    // E is expected and not B, because the added track takes the place right after A.
    expectTrack(got[0], kE);
  }
}

TEST_F(PlaylistWay, ACompletionThatOutlivesItsPlaylistManagerStillRunsTheAppsCompletion) {
  queueUp({kA, kB});
  ASSERT_EQ(playAndSettle(0).size(), 1u);
  ASSERT_TRUE(app_->add(kE, true));
  // The app's completion is still pending at this point. The weak reference shows whether it, or
  // the adapter's wrapper around it, holds on to the manager after the queue is released.
  Weak<> manager(app_->playlistManager());
  app_->releaseQueue();
  ASSERT_EQ(manager.lock().get(), nullptr) << "the wrapper must not keep the manager alive";
  ASSERT_TRUE(settle());
  EXPECT_EQ(app_->addsCompleted(), 1);
  EXPECT_EQ(receiver_.count(), 1u) << "no manager to fetch from";
}

TEST_F(PlaylistWay, AnArtworkCompletionSendsEvenAfterItsPlaylistManagerIsGone) {
  queueUp({kA, kB});
  // The hold must begin before the play, so that B's picture is still outstanding when the queue
  // and its manager go away.
  adapter_test::HeldDownloads held;
  ASSERT_TRUE(app_->play(0));
  app_->releaseQueue();
  held.release();
  ASSERT_TRUE(settle());
  ASSERT_EQ(receiver_.count(), 1u) << "the completion holds the item and needs nothing else";
  expectTrack(receiver_.messages()[0], kB);
}

TEST_F(PlaylistWay, TheCatalogIsAskedForTheMainScreensScaleAsItIsAtEachRequest) {
  struct Row {
    double scale;
    uint32_t pixels;  // of 60 points
  };
  const Row kCases[] = {{3.0, 180}, {1.0, 60}, {2.0, 120}};
  queueUp({kA, kB});
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.scale);
    apple_music::AppleMusicHost::setScale(row.scale);
    std::vector<NextTrack> got = playAndSettle(0);
    ASSERT_EQ(got.size(), 1u);
    expectTrack(got[0], kB, row.pixels);
  }
}

TEST_F(PlaylistWay, ACatalogThatCallsItsCompletionTwiceSendsTwice) {
  apple_music::setCatalog(apple_music::Catalog::kTwice);
  queueUp({kA, kB});
  std::vector<NextTrack> got = playAndSettle(0);
  ASSERT_EQ(got.size(), 2u) << "each call of the completion sends";
  expectTrack(got[0], kB);
  expectTrack(got[1], kB);
}

TEST_F(PlaylistWay, AnItemOfAKindWithoutATitleIsSentWithItsArtistAndArtwork) {
  ASSERT_TRUE(app_->enqueue(kA));
  ASSERT_TRUE(app_->enqueueUntitled(kB));
  queueUp({});
  std::vector<NextTrack> got = playAndSettle(0);
  ASSERT_EQ(got.size(), 1u);
  SCOPED_TRACE(adapter_test::describe(got[0]));
  ASSERT_TRUE(got[0].hasMetadata);
  EXPECT_FALSE(got[0].title.has_value()) << "the item has no title to send";
  EXPECT_EQ(got[0].subtitle, kB.artist) << "the artist is asked of every item";
  ASSERT_TRUE(got[0].artwork.has_value());
  EXPECT_TRUE(adapter_test::isArtworkOf(*got[0].artwork, kB));
}

}  // namespace
