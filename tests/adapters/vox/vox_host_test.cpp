// The VOX stand-in on its own: the image cache's one format and its answers,
// and the queue's removal of an item by identity.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "foundation/Foundation.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/image_service.h"
#include "hosts/vox/vox_host.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace {

using hosts::TrackInfo;
using vox::VoxHost;

const TrackInfo kA{"Teardrop", "Massive Attack"};
const TrackInfo kB{"Glory Box", "Portishead"};

// Carries one fetch result from the cache's callback to the waiting test. The mutex guards the
// other fields, and done tells an answer without a picture from no answer yet.
struct Answer {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool success = false;
  Ref<> image;
};

class VoxHostTest : public testing::Test {
 protected:
  void SetUp() override {
    app_.launch();
    app_.setArtworkMode(hosts::ArtworkMode::kOk);
  }
  void TearDown() override {
    // Waits for the shared image service to finish its work before the fixture and its app are
    // destroyed.
    ASSERT_TRUE(hosts::ImageService::shared().waitIdle(std::chrono::seconds(5)));
  }
  // Turns the asynchronous fetch into a blocking one with a limit of five seconds. The callbacks
  // write through the answer pointer, so the Answer must outlive them; the tests keep it on their
  // own stack while this call waits.
  void fetch(id item, NSString* format, Answer* answer) {
    Ref<> url = msgSend<Ref<>>(objc_getClass("NSURL"), "URLWithString:"_sel,
                               msgSend<Ref<>>(item, "artworkURL"_sel));
    Ref<> fetcher = msgSend<Ref<>>(objc_getClass("VOXImageFetcher"), "fetcherURL:"_sel, url);
    Ref<> cache = msgSend<Ref<>>(objc_getClass("HNKCache"), "sharedCache"_sel);
    // Both blocks end here, so success and failure fill the same fields. Everything is written
    // under the lock before the waiter is woken, so it cannot see a half-filled answer.
    auto finish = [answer](bool success, id image) {
      std::lock_guard g(answer->m);
      answer->done = true;
      answer->success = success;
      answer->image = image;
      answer->cv.notify_all();
    };
    Ref<Block> ok = makeBlock<void(id)>([finish](id image) { finish(true, image); });
    Ref<Block> failed = makeBlock<void(id)>([finish](id) { finish(false, nil); });
    msgSend<void>(cache, "fetchImageForFetcher:formatName:success:failure:"_sel, fetcher, format,
                  ok.get(), failed.get());
    std::unique_lock g(answer->m);
    // The predicate is checked before the first wait, so an answer that came before this line is
    // not missed, and a spurious wake-up does not end the wait.
    ASSERT_TRUE(answer->cv.wait_for(g, std::chrono::seconds(5), [&] { return answer->done; }));
  }
  VoxHost app_;
};

TEST_F(VoxHostTest, TheCacheAnswersItsSmallArtworkFormatAndFailsOtherwise) {
  Ref<> item = vox::makeItem(kA);
  struct Row {
    const char* name;
    hosts::ArtworkMode mode;
    NSString* format;
    bool success;
    bool picture;
  };
  // Success and picture are separate columns because the cache can succeed with nil, as the second
  // row shows. The last row keeps the mode at kOk, so only the format name can make it fail.
  const Row kCases[] = {
      {"ok", hosts::ArtworkMode::kOk, "smallArtworkCache"_ns, true, true},
      {"nil", hosts::ArtworkMode::kNil, "smallArtworkCache"_ns, true, false},
      {"fail", hosts::ArtworkMode::kFail, "smallArtworkCache"_ns, false, false},
      {"a format the app does not have", hosts::ArtworkMode::kOk, "largeArtworkCache"_ns, false,
       false},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    app_.setArtworkMode(row.mode);
    // A new Answer for each row, since a done flag left from the row before would end the wait at
    // once.
    Answer answer;
    fetch(item, row.format, &answer);
    EXPECT_EQ(answer.success, row.success);
    // Has to be an ASSERT: the branch below reads the image's bitmap and must not be reached with
    // nil.
    ASSERT_EQ(answer.image != nil, row.picture);
    if (row.picture) {
      auto* image = static_cast<UIImage*>(answer.image.get());
      // The picture is square and measured in pixels: points times the screen's scale. With 64
      // points on a 2x screen the side is 128.
      auto side = static_cast<uint32_t>(vox::kArtworkPoints * hosts::screenScale());
      EXPECT_EQ(image->bitmap.width, side);
      EXPECT_EQ(image->bitmap.rgba, hosts::trackArtworkPixels(kA, side, side).rgba);
    }
  }
}

TEST_F(VoxHostTest, RemoveItemRemovesThatVeryItemOnly) {
  ASSERT_TRUE(app_.enqueue(kA));
  ASSERT_TRUE(app_.enqueue(kB));
  ASSERT_TRUE(app_.enqueue(kA));
  // Has the same title and artist as the queued B but is another object, so a removal that
  // compared contents would wrongly take B out.
  Ref<> equalButOther = vox::makeItem(kB);
  msgSend<void>(app_.playerQueue(), "removeItem:"_sel, equalButOther);
  EXPECT_EQ(app_.queue().size(), 3u) << "an item that is not in the queue";
  Ref<> items = msgSend<Ref<>>(app_.playerQueue(), "items"_sel);
  // The queue is A, B, A and this is the second A. Taking out the first equal item would leave B,
  // A, and taking out both would leave B; only identity gives the expected A, B.
  Ref<> last = msgSend<Ref<>>(items, "objectAtIndex:"_sel, NSUInteger{2});
  msgSend<void>(app_.playerQueue(), "removeItem:"_sel, last);
  EXPECT_EQ(app_.queue(), (std::vector<TrackInfo>{kA, kB}));
}

}  // namespace
