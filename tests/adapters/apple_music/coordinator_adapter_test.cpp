// The Apple Music adapter in the Music app that has only the queue controller
// and its coordinator: what the receiver gets as the user plays and edits
// the queue, and as the receiver asks for a skip or an update.
#include "foundation/ns_types.h"
#include "objc/runtime.h"
#include "tests/adapters/apple_music/music_test.h"
#include "tests/adapters/support/held_downloads.h"

namespace {

using namespace music_test;
using apple_music::Way;

class CoordinatorWay : public MusicAdapter {
 protected:
  // Runs once for the suite, and the adapter is set up in it. The app that launch makes for each
  // test therefore always comes after the adapter has loaded.
  static void SetUpTestSuite() { setUpProcess(Way::kCoordinator); }
  void SetUp() override { launch(Way::kCoordinator); }
  // Counts what the coordinator has loaded, which can be less than the whole queue that
  // app_->queue() gives.
  size_t itemsLoaded() const {
    Ref<> items = msgSend<Ref<>>(app_->queueCoordinator(), "items"_sel);
    return msgSend<NSUInteger>(items, "count"_sel);
  }
};

TEST_F(CoordinatorWay, WorksOnTheControllerAndCoordinatorWithoutThePlaylistManager) {
  // Confirms that the process really lacks the class, since the rest of the test would mean little
  // with it present.
  ASSERT_EQ(objc_getClass("MPCMediaPlayerLegacyPlaylistManager"), nullptr);
  const adapters::InstallReport* report = adapters::installReport();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->way, "coordinator");
  EXPECT_TRUE(report->allInstalled()) << report->text();
  ASSERT_EQ(report->steps.size(), 8u) << report->text();
  for (const adapters::StepReport& step : report->steps) {
    EXPECT_NE(step.className, "MPCMediaPlayerLegacyPlaylistManager") << step.line();
  }
}

TEST_F(CoordinatorWay, ThePreferredQueueDepthIsSevenWhateverTheFirstItem) {
  Ref<> item = apple_music::makeGenericItem(kA);
  for (id first : {static_cast<id>(nil), item.get()}) {
    EXPECT_EQ(msgSend<long long>(app_->queueCoordinator(), "_preferredQueueDepthWithFirstItem:"_sel,
                                 first),
              7);
  }
  // Ten tracks are more than the depth of seven, so a count of 7 comes from the limit and not from
  // the length of the queue.
  queueUp({kA, kB, kC, kD, kE, kA, kB, kC, kD, kE});
  playAndSettle(0);
  EXPECT_EQ(itemsLoaded(), 7u) << "the coordinator loads as deep as the adapter asks";
}

TEST_F(CoordinatorWay, SendsElementOneOfTheCoordinatorsItemsWhenTheyChange) {
  queueUp({kA, kB, kC});
  // Element zero is the current item, so element one is the next: playing index 0 of A, B, C sends
  // B.
  std::vector<NextTrack> got = playAndSettle(0);
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
  got = playAndSettle(1);
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kC);
  // One item left: nextItem gives nil.
  got = playAndSettle(2);
  // The end of the queue is still announced by one message, only without metadata.
  ASSERT_EQ(got.size(), 1u);
  expectEmpty(got[0]);
  EXPECT_EQ(msgSend<Ref<>>(app_->queueCoordinator(), "nextItem"_sel).get(), nullptr);
}

TEST_F(CoordinatorWay, RemovingAnItemBeforeTheCurrentOneSendsNothing) {
  queueUp({kA, kB, kC});
  ASSERT_EQ(playAndSettle(1).size(), 1u);
  // B is current and the coordinator's items are B and C, which losing A does not change. The
  // queue is then B, C, so the next removal, at index 1, takes C.
  ASSERT_TRUE(app_->remove(0));
  ASSERT_TRUE(settle());
  EXPECT_EQ(receiver_.count(), 1u);
  ASSERT_TRUE(app_->remove(1));  // the next item: the items change
  ASSERT_TRUE(settle());
  ASSERT_EQ(receiver_.count(), 2u);
  expectEmpty(receiver_.messages()[1]);
}

TEST_F(CoordinatorWay, SkipRemovesTheNextItemAndSendsFromTheRemovalsCompletionAndItsReport) {
  queueUp({kA, kB, kC, kD});
  ASSERT_EQ(playAndSettle(0).size(), 1u);
  // The total of 3 is the one message from playing plus the two that the skip causes.
  control("skipNext", 3);
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kC, kD}));
  std::vector<NextTrack> got = arrivedSince(1);
  ASSERT_EQ(got.size(), 2u) << "from the completion, then from the changed items";
  expectTrack(got[0], kC);
  expectTrack(got[1], kC);
}

TEST_F(CoordinatorWay, SkipWithFewerThanTwoItemsDoesNothing) {
  queueUp({kA});
  ASSERT_EQ(playAndSettle(0).size(), 1u);
  // Posted without waiting, because a skip that does nothing gives no message to wait for.
  adapter_test::postControl("skipNext", kApp);
  // The update that follows is handled after the skip: its send is the fence.
  control("manualUpdate", 2);
  EXPECT_EQ(app_->queue(), std::vector<TrackInfo>{kA});
  EXPECT_EQ(receiver_.count(), 2u) << "only the update's send";
}

TEST_F(CoordinatorWay, UpdateFetchesOnEveryCoordinatorSetSinceLoad) {
  queueUp({kA, kB});
  ASSERT_EQ(playAndSettle(0).size(), 1u);
  control("manualUpdate", 2);
  std::vector<NextTrack> got = arrivedSince(1);
  ASSERT_EQ(got.size(), 1u);
  expectTrack(got[0], kB);
  // Set a second time: registered twice, so each update sends twice.
  msgSend<void>(app_->queueController(), "setQueueCoordinator:"_sel, app_->queueCoordinator());
  ASSERT_TRUE(settle());
  control("manualUpdate", 4);
  EXPECT_EQ(arrivedSince(2).size(), 2u);
}

TEST_F(CoordinatorWay, OnlyControllersAndCoordinatorsSetUpAfterLoadAnswerTheReceiver) {
  queueUp({kA, kB, kC});
  ASSERT_EQ(playAndSettle(0).size(), 1u);
  // The helper ends with a skip, which takes B out of this app's queue and leaves the early app's
  // queue as it was.
  expectOnlyObjectsMadeAfterLoadAnswer(kB);
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kC})) << "this app's skip happened";
}

TEST_F(CoordinatorWay, WithoutACatalogThePlaceholderIsSent) {
  // Turned off before any track is queued. TearDown turns the catalog on again for the next test.
  apple_music::setCatalog(apple_music::Catalog::kOff);
  queueUp({kA, kB});
  std::vector<NextTrack> got = playAndSettle(0);
  ASSERT_EQ(got.size(), 1u);
  expectPlaceholder(got[0], kB);
}

TEST_F(CoordinatorWay, ARemovalCompletionAfterItsControllerIsGoneSendsNothing) {
  queueUp({kA, kB, kC});
  ASSERT_EQ(playAndSettle(0).size(), 1u);
  // Sent directly and not through control, which would run the main queue and let the completion
  // finish before the queue is released.
  msgSend<void>(app_->queueController(), "skipNext"_sel);  // the completion runs later
  // A weak reference lets the test see whether the controller is destroyed without keeping it
  // alive itself.
  Weak<> controller(app_->queueController());
  app_->releaseQueue();
  ASSERT_EQ(controller.lock().get(), nullptr) << "the completion must not keep it alive";
  ASSERT_TRUE(settle());
  // The one message is from playing, so the late completion added none.
  EXPECT_EQ(receiver_.count(), 1u);
}

}  // namespace
