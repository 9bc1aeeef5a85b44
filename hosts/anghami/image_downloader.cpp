// ANGImageDownloader: the Anghami app's cover downloader and its cache.
//
// getImage:callback: downloads on the app's download thread, puts the picture
// in the cache, and then calls the callback there; whoever asked reads the
// picture back with imageFromCacheForSpec:thumbnail:. A failed download calls
// back all the same, with nothing in the cache.
//
// The cache keeps each download as a thumbnail at the spec's size and as the
// full cover (kFullCoverFactor times larger). The BOOL that
// imageFromCacheForSpec:thumbnail: points at says, on the way in, whether a
// thumbnail will do (YES) or only the full cover (NO), and on the way out
// which one was given.
#include "foundation/ns_cast.h"
#include "hosts/anghami/anghami_host.h"
#include "hosts/anghami/classes.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/image_service.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace anghami {
namespace {

// How much larger than its thumbnail a full cover is.
constexpr double kFullCoverFactor = 5;

Ref<> sharedInstance(Class, SEL) {
  return sharedDownloader();
}

Ref<> getImage(ImageDownloader* self, SEL, id specObject, Block* callback) {
  Ref<Block> done(callback);
  Ref<ImageDownloader> downloader(self);
  if (!foundation::isKindOf(specObject, specClass())) {
    // Nothing to download: report the request as finished, with nothing cached.
    hosts::ImageService::shared().request(self->mode.load(),
                                          [done](bool) { callBlock<void>(done); });
    return nil;
  }
  auto* spec = static_cast<ImageDownloadSpec*>(specObject);
  std::string key = spec->cacheKey->str();
  std::string seed = spec->seed;
  auto points = static_cast<double>(spec->size);
  hosts::ImageService::shared().request(
      self->mode.load(), [downloader, done, key, seed, points](bool ok) {
        if (ok) {
          Ref<UIImage> picture = hosts::trackArtwork(seed, points);
          std::lock_guard<std::mutex> hold(downloader->lock);
          downloader->cache[key] = picture;
        }
        callBlock<void>(done);
      });
  return spec->cacheKey;
}

Ref<> imageFromCache(ImageDownloader* self, SEL, id specObject, BOOL* thumbnail) {
  if (!foundation::isKindOf(specObject, specClass())) return nil;
  auto* spec = static_cast<ImageDownloadSpec*>(specObject);
  Ref<> found;
  {
    std::lock_guard<std::mutex> hold(self->lock);
    auto it = self->cache.find(spec->cacheKey->str());
    if (it != self->cache.end()) found = it->second;
  }
  if (!found) return nil;
  bool thumbnailWillDo = !thumbnail || *thumbnail;
  if (thumbnail) *thumbnail = thumbnailWillDo ? YES : NO;
  if (thumbnailWillDo) return found;
  return hosts::trackArtwork(spec->seed, static_cast<double>(spec->size) * kFullCoverFactor);
}

}  // namespace

Class imageDownloaderClass() {
  return objc::namedClass<"ANGImageDownloader">();
}

ImageDownloader* sharedDownloader() {
  // Made once and never freed, as the app's singleton is.
  static ImageDownloader* shared = [] {
    Ref<> made = class_createInstance(imageDownloaderClass(), 0);
    return static_cast<ImageDownloader*>(made.detach());
  }();
  return shared;
}

void registerImageDownloaderClass() {
  ClassBuilder("ANGImageDownloader", "NSObject")
      .storage<ImageDownloader>()
      .classMethod<&sharedInstance>("sharedInstance", "@@:")
      .method<&getImage>("getImage:callback:", "@@:@@?")
      .method<&imageFromCache>("imageFromCacheForSpec:thumbnail:", "@@:@^B")
      .build();
}

}  // namespace anghami
