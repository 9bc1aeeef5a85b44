// _TtC2UI11ImageLoader: the image loader of the SoundCloud app's UI module.
// It loads on the app's download thread and calls the success completion
// with the picture, or the failure completion.
#include <atomic>

#include "foundation/NSString.h"
#include "hosts/kit/artwork_url.h"
#include "hosts/kit/image_service.h"
#include "hosts/soundcloud/classes.h"
#include "hosts/soundcloud/soundcloud_host.h"
#include "objc/block.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace soundcloud {
namespace {

std::atomic<hosts::ArtworkMode> gMode{hosts::ArtworkMode::kOk};
std::atomic<long> gMade{0};

Ref<> makeForObjC(Class cls, SEL) {
  ++gMade;
  return msgSend<Ref<>>(cls, "new"_sel);
}

void loadImage(ImageLoader*, SEL, id urlObject, Block* success, Block* failure) {
  Ref<> url(urlObject);
  Ref<Block> succeeded(success);
  Ref<Block> failed(failure);
  hosts::ArtworkMode mode = gMode.load();
  hosts::ImageService::shared().request(mode, [url, succeeded, failed, mode](bool ok) {
    Ref<> picture;
    if (ok) picture = ref_cast<objc_object>(hosts::pictureAtURL(url));
    if (picture || mode == hosts::ArtworkMode::kNil) {
      callBlock<void>(succeeded, picture.get());
    } else {
      Ref<> error = NSString::make("the image could not be loaded");  // no NSError here
      callBlock<void>(failed, error.get());
    }
  });
}

}  // namespace

Class imageLoaderClass() {
  return objc::namedClass<"_TtC2UI11ImageLoader">();
}

void registerImageLoaderClass() {
  ClassBuilder("_TtC2UI11ImageLoader", "NSObject")
      .storage<ImageLoader>()
      .classMethod<&makeForObjC>("makeForObjC", "@@:")
      .method<&loadImage>("loadImageFrom:successCompletion:failureCompletion:", "v@:@@?@?")
      .build();
}

void setLoaderMode(hosts::ArtworkMode mode) {
  gMode = mode;
}

long loadersMade() {
  return gMade.load();
}

}  // namespace soundcloud
