// What the Apple Music adapter tests of both ways share: the process set up
// as the Music app of one way, and checks of what the receiver got.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adapters/table.h"
#include "hosts/apple_music/apple_music_host.h"
#include "hosts/kit/image_service.h"
#include "tests/adapters/support/app_process.h"
#include "tests/adapters/support/receiver.h"
#include "uikit/UIImage.h"
#include "uikit/UIScreen.h"

namespace music_test {

using adapter_test::NextTrack;
using adapter_test::settle;
using hosts::TrackInfo;

inline const TrackInfo kA{"Hey Jude", "The Beatles"};
inline const TrackInfo kB{"Bohemian Rhapsody", "Queen"};
inline const TrackInfo kC{"Purple Rain", "Prince"};
inline const TrackInfo kD{"Dancing Queen", "ABBA"};
inline const TrackInfo kE{"Superstition", "Stevie Wonder"};
inline const std::string kApp = apple_music::kBundleIdentifier;

// The pixel size of a 60-point picture on the default 2x screen.
inline constexpr uint32_t kArtworkPixels = 120;
// The no-art placeholder: 100 points at 2x.
inline constexpr uint32_t kPlaceholderPixels = 200;

inline void expectTitles(const NextTrack& m, const TrackInfo& track) {
  EXPECT_EQ(m.app, kApp);
  ASSERT_TRUE(m.hasMetadata) << "an upcoming track, not the empty send";
  EXPECT_EQ(m.title, track.title);
  EXPECT_EQ(m.subtitle, track.artist);
  EXPECT_FALSE(m.hasSkipable) << "this adapter never sends skipable";
}

// The width and height of a PNG in pixels (0 by 0 when it is none).
inline std::pair<uint32_t, uint32_t> pixelSize(const plist::Data& png) {
  Ref<UIImage> image = UIImage::fromPNG(png.data(), png.size());
  if (!image) return {0, 0};
  return {image->pixelWidth(), image->pixelHeight()};
}

// The track with its catalog picture at 60 by 60 points on a screen of
// `pixels` per 60 points.
inline void expectTrack(const NextTrack& m, const TrackInfo& track,
                        uint32_t pixels = kArtworkPixels) {
  SCOPED_TRACE(adapter_test::describe(m));
  expectTitles(m, track);
  ASSERT_TRUE(m.artwork.has_value());
  EXPECT_TRUE(adapter_test::isArtworkOf(*m.artwork, track));
  EXPECT_EQ(pixelSize(*m.artwork), std::make_pair(pixels, pixels))
      << "60 by 60 points at the main screen's scale";
}

inline void expectPlaceholder(const NextTrack& m, const TrackInfo& track) {
  SCOPED_TRACE(adapter_test::describe(m));
  expectTitles(m, track);
  ASSERT_TRUE(m.artwork.has_value());
  EXPECT_TRUE(adapter_test::hasPixels(
      *m.artwork, apple_music::placeholderPixels(1, kPlaceholderPixels, kPlaceholderPixels)))
      << "the no-art placeholder of media type 1";
}

inline void expectEmpty(const NextTrack& m) {
  EXPECT_EQ(m.app, kApp);
  EXPECT_FALSE(m.hasMetadata) << "no upcoming track: the empty send";
}

class MusicAdapter : public testing::Test {
 protected:
  static void setUpProcess(apple_music::Way way) {
    adapter_test::becomeApp(kApp);
    apple_music::registerClasses(way);
    // Queue objects the app made before the library loaded: never registered.
    earlyApp() = std::make_unique<apple_music::AppleMusicHost>(way);
    earlyApp()->launch();
    for (const TrackInfo& t : {kD, kE, kA}) ASSERT_TRUE(earlyApp()->enqueue(t));
    ASSERT_TRUE(earlyApp()->play(0));
    adapters::runAdapterInitialisers();
  }
  static std::unique_ptr<apple_music::AppleMusicHost>& earlyApp() {
    static std::unique_ptr<apple_music::AppleMusicHost> app;
    return app;
  }

  // Skip and update requests reach only the queue objects made after load:
  // the early app's queue stays as it was, and only this app's next track arrives.
  void expectOnlyObjectsMadeAfterLoadAnswer(const TrackInfo& next) {
    std::vector<TrackInfo> early = earlyApp()->queue();
    size_t seen = receiver_.count();
    control("manualUpdate", seen + 1);
    std::vector<NextTrack> got = arrivedSince(seen);
    ASSERT_EQ(got.size(), 1u);
    expectTrack(got[0], next);
    adapter_test::postControl("skipNext", kApp);
    ASSERT_TRUE(adapter_test::runMainUntil([&] { return receiver_.count() > seen + 1; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(earlyApp()->queue(), early);
    for (const NextTrack& m : arrivedSince(seen)) EXPECT_NE(m.title, kE.title) << "the early app's";
  }

  void launch(apple_music::Way way) {
    apple_music::setCatalog(apple_music::Catalog::kOn);
    app_ = std::make_unique<apple_music::AppleMusicHost>(way);
    app_->launch();
    app_->setArtworkMode(hosts::ArtworkMode::kOk);
  }
  void TearDown() override {
    hosts::ImageService::shared().forgetPending();
    ASSERT_TRUE(settle());
    app_.reset();
    apple_music::setCatalog(apple_music::Catalog::kOn);
    apple_music::AppleMusicHost::setScale(UIScreen::kDefaultScale);
  }

  // Queues the tracks (generic items), lets everything settle, forgets what arrived.
  void queueUp(std::initializer_list<TrackInfo> tracks) {
    for (const TrackInfo& t : tracks) ASSERT_TRUE(app_->enqueue(t));
    ASSERT_TRUE(settle());
    receiver_.clear();
  }
  // Plays index `at` and waits for what it brings.
  std::vector<NextTrack> playAndSettle(long at) {
    size_t seen = receiver_.count();
    EXPECT_TRUE(app_->play(at));
    EXPECT_TRUE(settle());
    return arrivedSince(seen);
  }
  std::vector<NextTrack> arrivedSince(size_t seen) const {
    std::vector<NextTrack> all = receiver_.messages();
    return std::vector<NextTrack>(all.begin() + static_cast<long>(std::min(seen, all.size())),
                                  all.end());
  }
  // Posts a control notification, waits until `total` messages have arrived
  // in all, and lets the work they started finish.
  void control(const std::string& which, size_t total) {
    adapter_test::postControl(which, kApp);
    ASSERT_TRUE(adapter_test::runMainUntil([&] { return receiver_.count() >= total; }));
    ASSERT_TRUE(settle());
  }

  adapter_test::Receiver receiver_;
  std::unique_ptr<apple_music::AppleMusicHost> app_;
};

}  // namespace music_test
