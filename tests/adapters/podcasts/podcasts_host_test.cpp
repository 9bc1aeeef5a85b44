// The Podcasts stand-in on its own: every change of the manifest is
// announced, removals answer as the chosen mode says, and the controller is
// made once.
#include <gtest/gtest.h>

#include "hosts/podcasts/podcasts_host.h"
#include "mediaplayer/MPNowPlayingInfoCenter.h"
#include "notifications/NSNotificationCenter.h"
#include "objc/block.h"
#include "objc/runtime.h"

namespace {

using hosts::TrackInfo;
using podcasts::PodcastsHost;
using podcasts::Removal;

// Exercises the host without an adapter, through its own methods and through the messages an
// adapter would send to the controller. The fixture counts manifest notifications with a block,
// and the tests read that count right after a step, with no wait between. Removals are checked in
// two ways: by the selectors the controller claims to answer and by the queue that is left.
const TrackInfo kA{"A", "1"}, kB{"B", "2"}, kC{"C", "3"};

class PodcastsHostTest : public testing::Test {
 protected:
  // The observer is added after the launch, so notifications posted during the launch are not
  // counted.
  void SetUp() override {
    app_ = std::make_unique<PodcastsHost>();
    app_->launch();
    Ref<Block> count = makeBlock<void(id)>([this](id) { ++changes_; });
    // A nil queue makes the center run the block on the posting thread during the post, so the
    // count is up to date when a step returns. The token is kept because removal needs it.
    token_ = msgSend<Ref<>>(NSNotificationCenter::defaultCenter(),
                            "addObserverForName:object:queue:usingBlock:"_sel,
                            "IMPlayerManifestDidChange"_ns, nil, nil, count.get());
  }
  void TearDown() override {
    // The block holds a plain pointer to this fixture, so it has to be unregistered before the
    // fixture is destroyed.
    msgSend<void>(NSNotificationCenter::defaultCenter(), "removeObserver:"_sel, token_);
    app_->releaseController();
  }
  // Sends the message by selector, the way outside code reaches the controller, and returns the
  // app's own answer.
  BOOL removeAt(long long offset) {
    return msgSend<BOOL>(app_->controller(), "nowPlayingInfoCenter:removeItemAtOffset:"_sel,
                         MPNowPlayingInfoCenter::forPlayer("Podcasts"), offset);
  }
  std::unique_ptr<PodcastsHost> app_;
  Ref<> token_;
  int changes_ = 0;
};

TEST_F(PodcastsHostTest, EveryChangeOfTheManifestIsAnnounced) {
  EXPECT_EQ(app_->currentIndex(), -1) << "nothing is current at launch";
  ASSERT_TRUE(app_->enqueue(kA));
  ASSERT_TRUE(app_->enqueue(kB));
  ASSERT_TRUE(app_->play(1));
  ASSERT_TRUE(app_->stop());
  ASSERT_TRUE(app_->setUpNextSize(2));
  ASSERT_TRUE(app_->setPlayingFromUpNext(true));
  // Two enqueues, play, stop and the two up-next settings make six: one notification for each
  // step.
  EXPECT_EQ(changes_, 6);
  EXPECT_FALSE(app_->shuffle(true));
  // Two episodes occupy indices 0 and 1, so 2 is the first index that must be refused.
  EXPECT_FALSE(app_->play(2));
  EXPECT_EQ(changes_, 6) << "failed steps change nothing";
}

TEST_F(PodcastsHostTest, RemovalsAnswerAsTheModeSays) {
  for (const TrackInfo& t : {kA, kB, kC}) ASSERT_TRUE(app_->enqueue(t));
  ASSERT_TRUE(app_->play(0));
  // Three episodes end at index 2, so this is the first offset outside.
  EXPECT_FALSE(removeAt(3)) << "beyond the manifest";
  EXPECT_TRUE(removeAt(1));
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kA, kC}));
  app_->setRemoval(Removal::kRefuse);
  // Offset 1 holds C and would be valid, so the refusal comes from the mode alone.
  EXPECT_FALSE(removeAt(1));
  EXPECT_EQ(app_->queue().size(), 2u);
  app_->setRemoval(Removal::kContent);
  id controller = app_->controller();
  // The mode also decides what the controller claims to answer, and callers choose their way of
  // removal by that.
  EXPECT_FALSE(msgSend<BOOL>(controller, "respondsToSelector:"_sel,
                             "nowPlayingInfoCenter:removeItemAtOffset:"_sel));
  EXPECT_TRUE(msgSend<BOOL>(controller, "respondsToSelector:"_sel, "removeItemWithContentID:"_sel));
  // The identifier is built from title and artist: C by 3 becomes episode:C/3.
  EXPECT_TRUE(msgSend<BOOL>(controller, "removeItemWithContentID:"_sel, "episode:C/3"_ns));
  EXPECT_EQ(app_->queue(), std::vector<TrackInfo>{kA});
  app_->setRemoval(Removal::kNone);
  EXPECT_FALSE(
      msgSend<BOOL>(controller, "respondsToSelector:"_sel, "removeItemWithContentID:"_sel));
}

TEST_F(PodcastsHostTest, TheSharedControllerIsMadeOnce) {
  id first = app_->controller();
  ASSERT_NE(first, nullptr);
  Ref<> again = msgSend<Ref<>>(objc_getClass("MTPlaybackQueueController"), "sharedInstance"_sel);
  // Both calls must give the same object, so the pointers are compared.
  EXPECT_EQ(again.get(), first);
}

}  // namespace
