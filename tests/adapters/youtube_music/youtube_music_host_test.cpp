// The YouTube Music stand-in on its own: the image service behind the app
// delegate's gimme, the controller's next video and autoplay, its clean-up,
// and the app's own ondeck-host steps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Foundation.h"
#include "hosts/apps.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/image_service.h"
#include "hosts/kit/script.h"
#include "hosts/youtube_music/youtube_music_host.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"
#include "uikit/UIScreen.h"

namespace {

using hosts::TrackInfo;
using youtube_music::Thumbnails;
using youtube_music::YouTubeMusicHost;

// The last test spells this title and artist out again in its enqueue step and then compares the
// JSON with kA, so the two must change together.
const TrackInfo kA{"Midnight City", "M83"};
const TrackInfo kB{"Oblivion", "Grimes"};

// What one image request answered.
struct Answer {
  // Guards the fields below: the block that answers writes them under this lock, and request waits
  // on it until done is set.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool viaError = false;
  // Stays null both when the error block ran and when the response block was handed nil; viaError
  // tells the two apart.
  Ref<> image;
};

class YouTubeMusicHostTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs once, before the first test's fixture and its app_ member are constructed, so the
    // classes are registered by the time a host exists.
    youtube_music::registerClasses(youtube_music::PlaySelector::kLong);
  }
  void SetUp() override {
    app_.launch();
    app_.setArtworkMode(hosts::ArtworkMode::kOk);
    // The main screen is shared by the whole process and some tests change its scale, so each test
    // starts again from 2.
    UIScreen::main()->setScale(2.0);
  }
  void TearDown() override {
    // Waits for outstanding image work before the fixture, and app_ with it, is destroyed.
    ASSERT_TRUE(hosts::ImageService::shared().waitIdle(std::chrono::seconds(5)));
  }

  // The image service as the app reaches it, asked for the thumbnail URL.
  void request(const std::string& url, Answer* answer) {
    Ref<> application = msgSend<Ref<>>(objc_getClass("UIApplication"), "sharedApplication"_sel);
    Ref<> gimme = msgSend<Ref<>>(msgSend<Ref<>>(application, "delegate"_sel), "gimme"_sel);
    Ref<> service = msgSend<Ref<>>(gimme, "instanceForType:"_sel, objc_getClass("YTImageService"));
    ASSERT_TRUE(service);
    // Both blocks go through this one function, and the flag records which of them ran. It
    // notifies while still holding the lock because the Answer lives on the caller's stack: the
    // waiter cannot return and destroy the condition variable until the guard lets go.
    auto finish = [answer](bool viaError, id image) {
      std::lock_guard g(answer->m);
      answer->done = true;
      answer->viaError = viaError;
      answer->image = image;
      answer->cv.notify_all();
    };
    Ref<Block> response = makeBlock<void(id)>([finish](id image) { finish(false, image); });
    // The error's own argument is dropped and nil stored, so a failed request never leaves an
    // image behind.
    Ref<Block> error = makeBlock<void(id)>([finish](id) { finish(true, nil); });
    Ref<> nsurl = msgSend<Ref<>>(objc_getClass("NSURL"), "URLWithString:"_sel, NSString::make(url));
    msgSend<void>(service, "makeImageRequestWithURL:responseBlock:errorBlock:"_sel, nsurl,
                  response.get(), error.get());
    // The lock is taken only after the message is sent, so a block that ran during the send could
    // not deadlock here. The predicate on done covers an answer that came before the wait began.
    std::unique_lock g(answer->m);
    ASSERT_TRUE(answer->cv.wait_for(g, std::chrono::seconds(5), [&] { return answer->done; }));
  }
  // The URLs of a video's thumbnails, in order.
  static std::vector<std::string> thumbnailURLs(id video) {
    std::vector<std::string> out;
    Ref<> list = msgSend<Ref<>>(msgSend<Ref<>>(video, "thumbnail"_sel), "thumbnailsArray"_sel);
    for (NSUInteger i = 0; i < msgSend<NSUInteger>(list, "count"_sel); ++i) {
      Ref<> entry = msgSend<Ref<>>(list, "objectAtIndex:"_sel, i);
      out.push_back(NSDescription(msgSend<Ref<>>(entry, "URL"_sel).get()));
    }
    return out;
  }

  YouTubeMusicHost app_;
};

TEST_F(YouTubeMusicHostTest, TheImageServiceAnswersWithAPictureAsHighAsTheThumbnail) {
  Ref<> video = youtube_music::makeVideo(kA, Thumbnails{});
  std::vector<std::string> urls = thumbnailURLs(video);
  ASSERT_EQ(urls.size(), 3u);
  // The heights of the default thumbnails, in the order thumbnailURLs returns them; the loop pairs
  // the two by index.
  const uint32_t kHeights[] = {90, 120, 360};
  // The 90-high thumbnail must give a bitmap of 90 pixels at both scales, not 180 at 2 or 270 at
  // 3.
  for (double scale : {2.0, 3.0}) {
    UIScreen::main()->setScale(scale);
    for (size_t i = 0; i < urls.size(); ++i) {
      SCOPED_TRACE(urls[i]);
      Answer answer;
      request(urls[i], &answer);
      ASSERT_FALSE(answer.viaError);
      auto* image = static_cast<UIImage*>(answer.image.get());
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->bitmap.height, kHeights[i]) << "pixels, whatever the scale";
      // The expected picture is kA's artwork drawn as a square of that height, so this also shows
      // that the URL led back to the right track.
      EXPECT_EQ(image->bitmap.rgba, hosts::trackArtworkPixels(kA, kHeights[i], kHeights[i]).rgba);
    }
  }
}

TEST_F(YouTubeMusicHostTest, TheImageServiceFailsThroughTheErrorBlockOrAnswersNil) {
  std::string url = thumbnailURLs(youtube_music::makeVideo(kA, Thumbnails{}))[0];
  struct Row {
    const char* name;
    hosts::ArtworkMode mode;
    std::string url;
    bool viaError;
  };
  // The last row keeps the mode at kOk so that only the URL can cause the failure. A nil picture
  // is not an error: it comes through the response block.
  const Row kCases[] = {
      {"fail", hosts::ArtworkMode::kFail, url, true},
      {"nil", hosts::ArtworkMode::kNil, url, false},
      {"a URL the service does not know", hosts::ArtworkMode::kOk, "https://i.ytimg.com/x.jpg",
       true},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    app_.setArtworkMode(row.mode);
    Answer answer;
    request(row.url, &answer);
    EXPECT_EQ(answer.viaError, row.viaError);
    EXPECT_FALSE(answer.image);
  }
}

TEST_F(YouTubeMusicHostTest, TheAutoplayVideoFollowsTheLastOnlyWhileTheQueueExtends) {
  ASSERT_TRUE(app_.enqueue(kA));
  ASSERT_TRUE(app_.play(0));
  id controller = app_.controller();
  // The only track is playing and no autoplay video is set yet, so nothing follows.
  EXPECT_FALSE(msgSend<Ref<>>(controller, "nextVideo"_sel));
  app_.setAutoplay(&kB);
  EXPECT_TRUE(msgSend<BOOL>(controller, "hasAutoplayVideo"_sel));
  EXPECT_EQ(youtube_music::videoInfo(msgSend<Ref<>>(controller, "nextVideo"_sel)), kB);
  // Turning extension off hides the autoplay video from nextVideo but does not discard it:
  // nextVideoWithAutoplay: with YES still returns kB.
  msgSend<void>(controller, "setAutoExtendPlaybackQueueEnabled:"_sel, NO);
  EXPECT_FALSE(msgSend<Ref<>>(controller, "nextVideo"_sel));
  EXPECT_EQ(youtube_music::videoInfo(msgSend<Ref<>>(controller, "nextVideoWithAutoplay:"_sel, YES)),
            kB);
  app_.setAutoplay(nullptr);
  EXPECT_FALSE(msgSend<BOOL>(controller, "hasAutoplayVideo"_sel));
}

TEST_F(YouTubeMusicHostTest, AutomixRemovalsKeepThePlayingVideoOrPlayTheOneNowAtItsPlace) {
  const TrackInfo kC{"Breathe", "Telepopmusik"}, kD{"Kids", "MGMT"};
  struct Row {
    const char* name;
    std::initializer_list<NSUInteger> removed;
    std::vector<TrackInfo> queue;  // after
    long playing;                  // the index playing after (-1: none)
  };
  // Each row starts from A, B, C, D with C playing at index 2. Removing 0 slides C down to 1, and
  // it plays on. When C itself goes, the old index 2 is looked up in the shortened queue without
  // allowing for removals before it: removing 2 leaves D there, while removing 1 and 2 leaves A,
  // D, where index 2 is past the end and nothing plays.
  const Row kCases[] = {
      {"before the playing video", {0}, {kB, kC, kD}, 1},
      {"the playing video: the next takes its place", {2}, {kA, kB, kD}, 2},
      {"it and one before it: the one now at its place", {1, 2}, {kA, kD}, -1},
      {"it and the first", {0, 2}, {kB, kD}, -1},
      {"it and the next: the one after them", {2, 3}, {kA, kB}, -1},
      {"two before it", {0, 1}, {kC, kD}, 0},
      {"past the end: nothing", {7}, {kA, kB, kC, kD}, 2},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // Empties the queue left by the previous row, so the indexes count from a fresh start.
    app_.reset();
    for (const TrackInfo& t : {kA, kB, kC, kD}) ASSERT_TRUE(app_.enqueue(t));
    ASSERT_TRUE(app_.play(2));
    msgSend<void>(app_.controller(), "automixController:didRemoveRenderersAtIndexes:"_sel, nil,
                  NSIndexSet::make(row.removed));
    EXPECT_EQ(app_.queue(), row.queue);
    EXPECT_EQ(msgSend<NSInteger>(app_.controller(), "nowPlayingIndex"_sel), row.playing);
  }
}

TEST_F(YouTubeMusicHostTest, ResetDeallocatesTheControllerAfterItsOwnCleanUp) {
  ASSERT_TRUE(app_.enqueue(kA));
  // A weak reference, so that the test itself does not keep the old controller alive; lock gives
  // null only once it is gone.
  Weak<> old(app_.controller());
  int cleanUps = 0;
  youtube_music::setControllerCleanUpObserver([&](id) { ++cleanUps; });
  app_.reset();
  // The observer captures a local by reference, so it is removed before the fixture's own teardown
  // could call it.
  youtube_music::setControllerCleanUpObserver(nullptr);
  EXPECT_EQ(old.lock().get(), nullptr);
  EXPECT_EQ(cleanUps, 1);
  EXPECT_TRUE(app_.queue().empty()) << "the new controller is empty";
  EXPECT_EQ(app_.currentIndex(), -1);
}

TEST_F(YouTubeMusicHostTest, TheAppsOwnStepsCheckTheirArgumentsAndNowPlayingPrintsJson) {
  const hosts::AppInfo* info = hosts::findApp(youtube_music::kBundleIdentifier);
  ASSERT_NE(info, nullptr);
  // A line that does not parse already fails the test here, so the bad lines below must be
  // well-formed steps that are refused when run.
  auto run = [&](const char* line) {
    platform::Result<hosts::Step> p = hosts::parseStep(line);
    EXPECT_TRUE(p) << line;
    return p ? hosts::runStep(app_, *p, info->host.steps) : hosts::StepResult(p.error());
  };
  for (const char* bad :
       {"thumbnails", "thumbnails 90,,120", "thumbnails 90,abc", "thumbnails 0", "scale 0",
        "scale two", "seek -1", "seek 999", "autoplay Title", "reset now", "nowplaying please"}) {
    SCOPED_TRACE(bad);
    hosts::StepResult r = run(bad);
    EXPECT_FALSE(r);
    // Stops the test if the step succeeded, since the next line reads an error that only a failed
    // result holds.
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().reason, "");
  }
  // Comes before the enqueue, so that the video is made without thumbnails.
  EXPECT_TRUE(run("thumbnails none"));
  EXPECT_TRUE(run("enqueue \"Midnight City\" M83"));
  EXPECT_FALSE(msgSend<BOOL>(msgSend<Ref<>>(app_.controller(), "videoAtIndex:"_sel, 0LL),
                             "hasThumbnail"_sel));
  EXPECT_TRUE(run("scale 3"));
  EXPECT_DOUBLE_EQ(UIScreen::main()->scale(), 3.0);
  EXPECT_TRUE(run("play 0"));
  EXPECT_TRUE(run("seek 12.5"));  // no adapter here: the app leaves the time as it was
  hosts::StepResult shown = run("nowplaying");
  ASSERT_TRUE(shown);
  nlohmann::json info_ = nlohmann::json::parse(*shown);
  EXPECT_EQ(info_["title"], kA.title);
  EXPECT_EQ(info_["artist"], kA.artist);
  // Still zero after the seek to 12.5, because nothing here carried it out.
  EXPECT_EQ(info_["MPNowPlayingInfoPropertyElapsedPlaybackTime"], 0.0);
}

}  // namespace
