// VOXImageFetcher and HNKCache: the VOX app's artwork fetches, through its
// image cache, answered later on the app's download thread.
#include <string>

#include "foundation/NSString.h"
#include "hosts/kit/artwork_url.h"
#include "hosts/kit/image_service.h"
#include "hosts/vox/classes.h"
#include "hosts/vox/vox_host.h"
#include "objc/block.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace vox {
namespace {

// The one format of the app's cache: its small artwork.
constexpr const char* kSmallArtworkFormat = "smallArtworkCache";

// Serves artwork fetches that answer through blocks. fetcherURL: wraps a URL in a fetcher, and
// fetchImage unwraps it, asks the image service and later calls the success or the failure block.
// The callback holds its own references to the blocks and the URL, because fetchImage may return
// before it runs.
Ref<> fetcherURL(Class, SEL, id url) {
  Ref<ImageFetcher> fetcher =
      ref_cast<ImageFetcher>(class_createInstance(objc::namedClass<"VOXImageFetcher">(), 0));
  fetcher->url = url;
  return fetcher;
}

Ref<> sharedCacheMethod(Class, SEL) {
  return sharedCache();
}

void fetchImage(ImageCache* self, SEL, id fetcherObject, id formatName, Block* success,
                Block* failure) {
  Ref<Block> onSuccess(success), onFailure(failure);
  Ref<> url;
  if (foundation::isKindOf(fetcherObject, objc::namedClass<"VOXImageFetcher">()))
    url = static_cast<ImageFetcher*>(fetcherObject)->url;
  auto* format = ns_cast<NSString>(formatName);
  bool knownFormat = format && format->str() == kSmallArtworkFormat;
  // Read once and captured, so a later mode change does not affect a fetch already under way.
  hosts::ArtworkMode mode = self->mode.load();
  // kNil is requested as kOk, so that the service reports success and the callback can deliver a
  // nil image.
  hosts::ArtworkMode asked = mode == hosts::ArtworkMode::kNil ? hosts::ArtworkMode::kOk : mode;
  hosts::ImageService::shared().request(
      asked, [onSuccess, onFailure, url, knownFormat, mode](bool ok) {
        Ref<> image = ok && mode == hosts::ArtworkMode::kOk ? Ref<>(hosts::pictureAtURL(url)) : nil;
        // In kOk mode a missing picture is a failure; in kNil mode nil counts as found. An unknown
        // format name fails in both.
        bool found = ok && knownFormat && (image || mode == hosts::ArtworkMode::kNil);
        if (found) {
          // With no success block a found picture is dropped; the failure block is not called
          // instead.
          if (onSuccess) callBlock<void>(onSuccess, image.get());
        } else if (onFailure) {
          callBlock<void>(onFailure, NSString::make("the artwork could not be fetched").get());
        }
      });
}

}  // namespace

ImageCache* sharedCache() {
  // Made once and never freed, as the app's singleton is.
  static ImageCache* shared = [] {
    Ref<> made = class_createInstance(objc::namedClass<"HNKCache">(), 0);
    // detach gives up the reference, so the cache outlives `made`. The classes must be registered
    // before the first call.
    return static_cast<ImageCache*>(made.detach());
  }();
  return shared;
}

void registerImageClasses() {
  ClassBuilder("VOXImageFetcher", "NSObject")
      .storage<ImageFetcher>()
      .classMethod<&fetcherURL>("fetcherURL:", "@@:@")
      .build();
  // In the encoding, "@?" stands for a block, here success and then failure.
  ClassBuilder("HNKCache", "NSObject")
      .storage<ImageCache>()
      .classMethod<&sharedCacheMethod>("sharedCache", "@@:")
      .method<&fetchImage>("fetchImageForFetcher:formatName:success:failure:", "v@:@@@?@?")
      .build();
}

}  // namespace vox
