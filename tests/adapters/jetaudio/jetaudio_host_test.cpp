// The jetAudio stand-in on its own: the player's count taken at queueChanged,
// its current index from -1 on, the tracks' artwork at once, and retag.
#include <gtest/gtest.h>

#include "foundation/Foundation.h"
#include "hosts/jetaudio/jetaudio_host.h"
#include "hosts/kit/artwork.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace {

using hosts::TrackInfo;
using jetaudio::JetAudioHost;

// Checks the simulated jetAudio app without the adapter, so that the adapter tests can rely on how
// it behaves. The tests change the queue through the host object and read the player back with
// Objective-C messages. They cover when the track count and current index change, how tracks
// supply artwork, and what retagging alters.
const TrackInfo kA{"So What", "Miles Davis"};
const TrackInfo kB{"Naima", "John Coltrane"};

class JetAudioHostTest : public testing::Test {
 protected:
  void SetUp() override {
    app_.launch();
    // The mode also governs tracks made without the app, as the artwork test shows, so every test
    // starts from the working mode.
    app_.setArtworkMode(hosts::ArtworkMode::kOk);
  }
  int numTracks() { return msgSend<int32_t>(app_.player(), "getNumTracks"_sel); }
  int curTrack() { return msgSend<int32_t>(app_.player(), "getCurTrack"_sel); }
  JetAudioHost app_;
};

TEST_F(JetAudioHostTest, ThePlayerCountsItsQueueAtQueueChangedAndStartsWithNoCurrentTrack) {
  EXPECT_EQ(curTrack(), -1);
  EXPECT_EQ(numTracks(), 0);
  ASSERT_TRUE(app_.enqueue(kA));
  ASSERT_TRUE(app_.enqueue(kB));
  EXPECT_EQ(numTracks(), 2);
  EXPECT_EQ(curTrack(), -1) << "enqueueing plays nothing";
  // Tracks that reach the array without queueChanged are not counted yet.
  app_.queueUncounted(kA);
  EXPECT_EQ(numTracks(), 2);
  msgSend<void>(app_.player(), "queueChanged"_sel);
  EXPECT_EQ(numTracks(), 3);

  ASSERT_TRUE(app_.play(2));
  ASSERT_TRUE(app_.remove(2));  // the current track, at the end: none is current
  EXPECT_EQ(curTrack(), -1);
  ASSERT_TRUE(app_.play(0));
  ASSERT_TRUE(app_.move(0, 1));
  EXPECT_EQ(curTrack(), 1) << "the current track keeps playing where it went";
}

TEST_F(JetAudioHostTest, ATrackGivesItsPictureAtOnceAtTheSizeAskedOrNil) {
  Ref<> track = jetaudio::makeTrack(kA);
  Ref<> image = msgSend<Ref<>>(track, "getArtworkWithSize:"_sel, CGSize{60.0, 60.0});
  auto* picture = static_cast<UIImage*>(image.get());
  ASSERT_NE(picture, nullptr);
  double scale = hosts::screenScale();
  EXPECT_EQ(picture->bitmap.width, static_cast<uint32_t>(60 * scale));
  EXPECT_EQ(picture->bitmap.rgba,
            hosts::trackArtworkPixels(kA, picture->bitmap.width, picture->bitmap.height).rgba);
  for (hosts::ArtworkMode mode :
       {hosts::ArtworkMode::kNil, hosts::ArtworkMode::kFail, hosts::ArtworkMode::kNever}) {
    app_.setArtworkMode(mode);
    EXPECT_FALSE(msgSend<Ref<>>(track, "getArtworkWithSize:"_sel, CGSize{60.0, 60.0}));
  }
  id player = app_.player();
  EXPECT_TRUE(
      object_getIvar(player, class_getInstanceVariable(object_getClass(player), "mDefArtwork")))
      << "the player's default picture is there from init";
}

TEST_F(JetAudioHostTest, RetagChangesTheCurrentTracksTagsAndNeedsACurrentTrack) {
  ASSERT_TRUE(app_.enqueue(kA));
  EXPECT_FALSE(app_.retag(kB)) << "nothing is current yet";
  ASSERT_TRUE(app_.play(0));
  ASSERT_TRUE(app_.retag(kB));
  // The queue still has one entry: retag changes the track in place and adds none.
  EXPECT_EQ(app_.queue(), std::vector<TrackInfo>{kB});
  // Reads the title through the player's own selectors as well, so the new tags are seen on the
  // track object and not just in the host's list.
  Ref<> queue = msgSend<Ref<>>(app_.player(), "getQueue"_sel);
  Ref<> first = msgSend<Ref<>>(queue, "objectAtIndex:"_sel, NSUInteger{0});
  EXPECT_EQ(NSDescription(msgSend<Ref<>>(first, "getTitle"_sel).get()), kB.title);
}

}  // namespace
