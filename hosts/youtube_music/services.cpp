// YTImageService, the app's image downloads, and how the app reaches it: the
// application delegate's gimme, whose instanceForType: gives the service.
#include "foundation/NSURL.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/image_service.h"
#include "hosts/youtube_music/classes.h"
#include "hosts/youtube_music/youtube_music_host.h"
#include "objc/block.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"
#include "uikit/artwork_generator.h"

namespace youtube_music {
namespace {

// The picture a request brings: the thumbnail's own, as high as the
// thumbnail says (square), or nil for a URL the service does not know.
Ref<> pictureFor(const std::string& url) {
  ThumbnailPicture picture;
  if (!findThumbnail(url, &picture) || picture.height == 0) return nil;
  return uikit::makeArtwork(picture.seed, picture.height, picture.height, hosts::screenScale());
}

void makeImageRequest(ImageService* self, SEL, id urlObject, Block* response, Block* error) {
  Ref<Block> onResponse(response), onError(error);
  std::string url;
  if (auto* u = ns_cast<NSURL>(urlObject)) url = u->text;
  hosts::ArtworkMode mode = self->mode.load();
  hosts::ArtworkMode asked = mode == hosts::ArtworkMode::kNil ? hosts::ArtworkMode::kOk : mode;
  hosts::ImageService::shared().request(asked, [onResponse, onError, url, mode](bool ok) {
    Ref<> image = ok && mode != hosts::ArtworkMode::kNil ? pictureFor(url) : nil;
    if (ok && (image || mode == hosts::ArtworkMode::kNil)) {
      if (onResponse) callBlock<void>(onResponse, image.get());
    } else if (onError) {
      callBlock<void>(onError, NSString::make("the image could not be downloaded").get());
    }
  });
}

Ref<> instanceForType(id, SEL, Class type) {
  if (type == imageServiceClass()) return sharedImageService();
  return nil;
}

Ref<> gimme(id, SEL) {
  static id shared = [] {
    Ref<> made = msgSend<Ref<>>(objc::namedClass<"GIMMe">(), "new"_sel);
    return made.detach();  // the app's one, for the life of the process
  }();
  return shared;
}

}  // namespace

Class imageServiceClass() {
  return objc::namedClass<"YTImageService">();
}

ImageService* sharedImageService() {
  // Made once and never freed, as the app's service is.
  static ImageService* shared = [] {
    Ref<> made = class_createInstance(imageServiceClass(), 0);
    return static_cast<ImageService*>(made.detach());
  }();
  return shared;
}

void registerServiceClasses() {
  ClassBuilder("YTImageService", "NSObject")
      .storage<ImageService>()
      .method<&makeImageRequest>("makeImageRequestWithURL:responseBlock:errorBlock:", "v@:@@?@?")
      .build();
  ClassBuilder("GIMMe", "NSObject").method<&instanceForType>("instanceForType:", "@@:#").build();
  ClassBuilder("YTMAppDelegate", "NSObject").method<&gimme>("gimme", "@@:").build();
}

}  // namespace youtube_music
