// _TtC6Deezer19IllustrationManager: the Deezer app's cover loader.
//
// fetchImageFor:size:effect:success:failure: loads on the app's download
// thread and then calls the success block with the illustration and its
// picture there; a failed load (or a nil illustration) calls the failure
// block instead, when there is one.
#include <atomic>

#include "foundation/NSString.h"
#include "foundation/ns_cast.h"
#include "hosts/deezer/classes.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/image_service.h"
#include "objc/block.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace deezer {
namespace {

std::atomic<hosts::ArtworkMode> gMode{hosts::ArtworkMode::kOk};

Ref<> fetchImage(Class, SEL, id illustration, CGSize size, id /*effect*/, Block* success,
                 Block* failure) {
  Ref<Block> succeeded(success);
  Ref<Block> failed(failure);
  Ref<> cover(illustration);
  hosts::ArtworkMode mode = gMode.load();
  bool known = foundation::isKindOf(illustration, objc_getClass("_TtC6Deezer18DeezerIllustration"));
  if (!known && mode != hosts::ArtworkMode::kNever) mode = hosts::ArtworkMode::kFail;
  double points = size.width;
  hosts::ImageService::shared().request(mode, [=](bool ok) {
    if (!ok && mode != hosts::ArtworkMode::kNil) {
      callBlock<void>(failed, static_cast<id>(nil));
      return;
    }
    Ref<UIImage> picture;
    if (ok) picture = hosts::trackArtwork(static_cast<Illustration*>(cover.get())->seed, points);
    callBlock<void>(succeeded, cover.get(), static_cast<id>(picture.get()));
  });
  return NSString::make("illustration-request");
}

}  // namespace

Class illustrationManagerClass() {
  return objc::namedClass<"_TtC6Deezer19IllustrationManager">();
}

void setIllustrationMode(hosts::ArtworkMode mode) {
  gMode = mode;
}

void registerIllustrationManagerClass() {
  ClassBuilder("_TtC6Deezer19IllustrationManager", "NSObject")
      .classMethod<&fetchImage>("fetchImageFor:size:effect:success:failure:",
                                "@@:@{CGSize=dd}@@?@?")
      .build();
}

}  // namespace deezer
