// The SDWebImage stand-in that the Audiomack, Musi and Saavn hosts carry, and
// the catalogue URLs whose pictures it downloads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/artwork_url.h"
#include "hosts/kit/image_service.h"
#include "hosts/kit/sd_web_image.h"
#include "objc/block.h"
#include "objc/exception.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace sd = hosts::sdwebimage;

namespace {

// Chosen to hold what a URL cannot carry as it is: spaces, quotes, a bare percent, a line break
// and non-ASCII letters, plus "&" and "/", which have meanings of their own there. The URL must
// escape them and still lead back to this exact track.
const hosts::TrackInfo kTrack{"Rock & Roll / 100% \"live\"\n", "Ünïcode, Artist"};

// Gives an empty Ref when the text is not a valid URL.
Ref<> urlOf(const std::string& text) {
  return msgSend<Ref<>>(NSURL::cls(), "URLWithString:"_sel, NSString::make(text));
}

// What one completion received.
struct Completed {
  std::atomic<int> calls{0};
  Ref<> image, error, url;
};

// The block keeps a reference to into, which must outlive the download. The count goes up last, so
// once it is seen to rise the other fields have been filled in.
Ref<Block> recording(Completed& into) {
  return makeBlock<void(id, id, id)>([&into](id image, id error, id url) {
    into.image = Ref<>(image);
    into.error = Ref<>(error);
    into.url = Ref<>(url);
    ++into.calls;
  });
}

class SdWebImage : public testing::Test {
 protected:
  // The manager, the cache, the artwork mode and the selector are shared by the whole process, so
  // each test starts by resetting what an earlier one may have changed. The classes must be
  // registered before objc_getClass can find them.
  void SetUp() override {
    sd::registerClasses();
    sd::setArtworkMode(hosts::ArtworkMode::kOk);
    sd::setSelector(sd::Selector::kDownload);
    sd::clearDiskCache();
    manager_ = msgSend<Ref<>>(objc_getClass("SDWebImageManager"), "sharedManager"_sel);
    cache_ = msgSend<Ref<>>(objc_getClass("SDImageCache"), "sharedImageCache"_sel);
  }
  void download(const char* selector, id url, Completed& into) {
    Ref<Block> done = recording(into);
    msgSend<Ref<>>(manager_, sel_registerName(selector), url, NSUInteger{0},
                   static_cast<Block*>(nullptr), done.get());
    // Waits up to five seconds for the image service to fall idle, so the caller can read the
    // result straight away. A failed ASSERT leaves only this helper, not the test, so callers
    // check the number of calls themselves.
    ASSERT_TRUE(hosts::ImageService::shared().waitIdle(std::chrono::seconds(5)));
  }
  Ref<> manager_;
  Ref<> cache_;
};

TEST(ArtworkURL, AnyTrackTextMakesAURLWhosePictureIsThatTracksAtThatSize) {
  std::string text = hosts::artworkURL("assets.example.test", kTrack, 40);
  Ref<> url = urlOf(text);
  ASSERT_TRUE(url) << text << " is not a URL";
  Ref<UIImage> picture = hosts::pictureAtURL(url);
  ASSERT_TRUE(picture);
  // The URL states the size in points, while the picture is made in pixels: with a screen scale of
  // 2, size 40 gives a side of 80.
  auto side = static_cast<uint32_t>(40 * hosts::screenScale());
  EXPECT_EQ(picture->pixels(), hosts::trackArtworkPixels(kTrack, side, side));
  // No picture comes from a path outside "artwork", from a size of 0 or from a nil URL.
  EXPECT_FALSE(hosts::pictureAtURL(urlOf("https://assets.example.test/other/40/x.jpg")));
  EXPECT_FALSE(hosts::pictureAtURL(urlOf("https://assets.example.test/artwork/0/x.jpg")));
  EXPECT_FALSE(hosts::pictureAtURL(nil));
}

TEST_F(SdWebImage, ADownloadCachesThePictureUnderTheURLAndCallsBackWithIt) {
  Ref<> url = urlOf(hosts::artworkURL("assets.example.test", kTrack, 20));
  Ref<> key = msgSend<Ref<>>(url, "absoluteString"_sel);
  EXPECT_FALSE(msgSend<Ref<>>(cache_, "imageFromDiskCacheForKey:"_sel, key));
  // SetUp does not reset this counter, so the test compares it with its earlier value.
  size_t before = sd::downloadsRequested();
  Completed got;
  download(sd::kDownloadSelector, url, got);
  ASSERT_EQ(got.calls, 1);
  ASSERT_TRUE(got.image);
  EXPECT_FALSE(got.error);
  // Compares pointers: the completion must receive the very URL object that was passed in, and the
  // cache must hold the same image object that was delivered.
  EXPECT_EQ(got.url.get(), url.get());
  EXPECT_EQ(msgSend<Ref<>>(cache_, "imageFromDiskCacheForKey:"_sel, key).get(), got.image.get());
  EXPECT_EQ(sd::downloadsRequested(), before + 1);

  sd::clearDiskCache();
  EXPECT_FALSE(msgSend<Ref<>>(cache_, "imageFromDiskCacheForKey:"_sel, key));
}

TEST_F(SdWebImage, NilSucceedsWithoutAPictureAndFailBringsAnError) {
  Ref<> url = urlOf(hosts::artworkURL("assets.example.test", kTrack, 20));
  struct Row {
    hosts::ArtworkMode mode;
    bool error;
  };
  // A missing image alone does not mean failure: kNil ends with neither image nor error, and only
  // kFail brings an error. Neither may leave an entry in the cache.
  for (const Row& row :
       {Row{hosts::ArtworkMode::kNil, false}, Row{hosts::ArtworkMode::kFail, true}}) {
    sd::setArtworkMode(row.mode);
    Completed got;
    download(sd::kDownloadSelector, url, got);
    ASSERT_EQ(got.calls, 1);
    EXPECT_FALSE(got.image);
    EXPECT_EQ(bool(got.error), row.error);
    EXPECT_FALSE(msgSend<Ref<>>(cache_, "imageFromDiskCacheForKey:"_sel,
                                msgSend<Ref<>>(url, "absoluteString"_sel)));
  }
}

TEST_F(SdWebImage, TheManagerAnswersOnlyTheDownloadSelectorOfItsVersion) {
  SEL download = sel_registerName(sd::kDownloadSelector);
  SEL load = sel_registerName(sd::kLoadSelector);
  struct Row {
    sd::Selector version;
    SEL has;
    SEL lacks;
  };
  for (const Row& row :
       {Row{sd::Selector::kDownload, download, load}, Row{sd::Selector::kLoad, load, download}}) {
    // Changes what the manager answers to, including the object already fetched in SetUp, so one
    // manager serves both rows.
    sd::setSelector(row.version);
    EXPECT_TRUE(msgSend<BOOL>(manager_, "respondsToSelector:"_sel, row.has));
    EXPECT_FALSE(msgSend<BOOL>(manager_, "respondsToSelector:"_sel, row.lacks));
    Completed got;
    // The this-> is needed because the local SEL named download hides the fixture's method.
    this->download(sel_getName(row.has), urlOf(hosts::artworkURL("a.test", kTrack, 10)), got);
    EXPECT_EQ(got.calls, 1);
    Ref<Block> never = recording(got);
    try {
      // Sending the lacking selector must raise just as for any unknown method, since an app may
      // pick its call by asking respondsToSelector: first.
      msgSend<Ref<>>(manager_, row.lacks, nil, NSUInteger{0}, static_cast<Block*>(nullptr),
                     never.get());
      FAIL() << "the selector this version lacks was answered";
    } catch (const ObjCException& e) {
      EXPECT_EQ(e.name(), "NSInvalidArgumentException");
    }
  }
}

}  // namespace
