// The Music stand-in on its own: its queue edits keep the current item,
// its pictures have the size asked for, and its completions come later.
#include <gtest/gtest.h>

#include "dispatch/dispatch.h"
#include "hosts/apple_music/apple_music_host.h"
#include "hosts/kit/image_service.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace {

using apple_music::AppleMusicHost;
using apple_music::Way;
using hosts::TrackInfo;

const TrackInfo kA{"A", "1"}, kB{"B", "2"}, kC{"C", "3"}, kD{"D", "4"};

class MusicHost : public testing::TestWithParam<Way> {
 protected:
  // The classes are registered once for both parameter values. Each host is then given its own way
  // in SetUp.
  static void SetUpTestSuite() { apple_music::registerClasses(Way::kPlaylist); }
  void SetUp() override {
    app_ = std::make_unique<AppleMusicHost>(GetParam());
    // Launching has to come first, because a host that is not launched refuses to enqueue.
    app_->launch();
    for (const TrackInfo& t : {kA, kB, kC, kD}) ASSERT_TRUE(app_->enqueue(t));
  }
  std::unique_ptr<AppleMusicHost> app_;
};

TEST_P(MusicHost, EditsKeepTheCurrentItemCurrent) {
  EXPECT_EQ(app_->currentIndex(), -1) << "nothing plays before the first play";
  ASSERT_TRUE(app_->play(2));
  // C is current at 2 and moves to 1 when A leaves.
  ASSERT_TRUE(app_->remove(0));
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kB, kC, kD}));
  EXPECT_EQ(app_->currentIndex(), 1);
  // D goes from 2 to the front, which pushes C from 1 back to 2.
  ASSERT_TRUE(app_->move(2, 0));
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kD, kB, kC}));
  EXPECT_EQ(app_->currentIndex(), 2);
  ASSERT_TRUE(app_->shuffle(true));
  // Where the current item lands in a shuffle is not fixed here, so the test looks up the song at
  // the current index.
  EXPECT_EQ(app_->queue()[static_cast<size_t>(app_->currentIndex())], kC);
  ASSERT_TRUE(app_->shuffle(false));
  EXPECT_EQ(app_->queue(), (std::vector<TrackInfo>{kD, kB, kC}));
  // C is current and last, so the place right after it is also the end of the queue, and back()
  // finds the new track.
  ASSERT_TRUE(app_->add({"E", "5"}, true));
  EXPECT_EQ(app_->queue().back(), (TrackInfo{"E", "5"})) << "after the current item";
  EXPECT_EQ(app_->addsCompleted(), 0) << "the completion comes later";
  // The completion waits on the main queue, so the count stays 0 until the queue is drained.
  dispatch_main_drain();
  EXPECT_EQ(app_->addsCompleted(), 1);
}

TEST_P(MusicHost, WrongIndexesAndMissingStepsSaySo) {
  // Four tracks are queued, at indexes 0 to 3, so 4 is the first wrong one.
  hosts::StepResult r = app_->play(4);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().reason.find("no track at index 4"), std::string::npos) << r.error().reason;
  EXPECT_FALSE(app_->insert(0, kA));
  AppleMusicHost unlaunched(GetParam());
  r = unlaunched.enqueue(kA);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().reason.find("not launched"), std::string::npos) << r.error().reason;
}

INSTANTIATE_TEST_SUITE_P(BothWays, MusicHost, testing::Values(Way::kPlaylist, Way::kCoordinator),
                         [](const auto& info) {
                           return info.param == Way::kPlaylist ? "Playlist" : "Coordinator";
                         });

TEST(MusicCatalog, GivesAPictureOfTheFittingSizeAtTheDestinationScaleLater) {
  apple_music::registerClasses(Way::kPlaylist);
  Ref<> item = apple_music::makeGenericItem(kA);
  Ref<Block> block = msgSend<Ref<Block>>(item, "artworkCatalogBlock"_sel);
  Ref<> catalog = callBlock<Ref<>>(block.get());
  ASSERT_NE(catalog.get(), nullptr);
  // 60 by 30 points at scale 3 make 180 by 90 pixels. The unequal sides would reveal swapped or
  // squared dimensions.
  msgSend<void>(catalog, "setFittingSize:"_sel, CGSize{60.0, 30.0});
  msgSend<void>(catalog, "setDestinationScale:"_sel, 3.0);
  // The completion writes on the download thread, so the lock guards both results. It is taken
  // only after the wait: holding it earlier would block the completion and the wait with it.
  std::mutex m;
  Ref<> got;
  bool onDownloadThread = false;
  Ref<Block> done = makeBlock<void(id)>([&](id image) {
    std::lock_guard g(m);
    got = image;
    onDownloadThread = hosts::ImageService::shared().onDownloadThread();
  });
  msgSend<void>(catalog, "requestImageWithCompletionHandler:"_sel, done.get());
  ASSERT_TRUE(hosts::ImageService::shared().waitIdle(std::chrono::seconds(2)));
  std::lock_guard g(m);
  ASSERT_NE(got.get(), nullptr);
  EXPECT_TRUE(onDownloadThread);
  auto* image = static_cast<UIImage*>(got.get());
  EXPECT_EQ(image->pixelWidth(), 180u);
  EXPECT_EQ(image->pixelHeight(), 90u);
}

}  // namespace
