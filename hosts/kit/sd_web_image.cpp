// SDImageCache and SDWebImageManager, as hosts/kit/sd_web_image.h describes them.
#include "hosts/kit/sd_web_image.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/artwork_url.h"
#include "hosts/kit/image_service.h"
#include "objc/block.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/exception.h"
#include "objc/runtime.h"

namespace hosts::sdwebimage {
namespace {

// Lives in the storage of the SDImageCache instance. The methods below take the lock for each
// access to the map, since messages may come from several threads.
struct ImageCache : objc_object {
  std::mutex lock;                      // guards images
  std::map<std::string, Ref<>> images;  // key -> UIImage
};

// The fields are atomic because a step may change them while another thread sends a download
// message. Each is read or written on its own; no lock ties them together.
struct WebImageManager : objc_object {
  std::atomic<ArtworkMode> mode{ArtworkMode::kOk};
  std::atomic<Selector> selector{Selector::kDownload};
  std::atomic<size_t> requested{0};
  std::atomic<size_t> throughDownload{0};  // of those, through downloadImageWithURL:...
  std::atomic<size_t> throughLoad{0};      // and through loadImageWithURL:...
};

// kBoth is meaningful as the version the manager has, where it matches either wanted selector.
bool has(Selector version, Selector wanted) {
  return version == wanted || version == Selector::kBoth;
}

// Made once and never freed, as the library's singletons are.
template <class T>
T* immortal(Class cls) {
  // detach() gives up the Ref's ownership without releasing the object, so the raw pointer stays
  // valid for the rest of the process.
  Ref<> made = class_createInstance(cls, 0);
  return static_cast<T*>(made.detach());
}

// The static is initialised on the first call, from the class registered under that name, so
// registerClasses() has to run before it.
ImageCache* sharedCache() {
  static ImageCache* cache = immortal<ImageCache>(objc::namedClass<"SDImageCache">());
  return cache;
}
WebImageManager* sharedWebManager() {
  static WebImageManager* manager =
      immortal<WebImageManager>(objc::namedClass<"SDWebImageManager">());
  return manager;
}

Ref<> sharedImageCache(Class, SEL) {
  return sharedCache();
}

Ref<> imageFromDiskCacheForKey(ImageCache* self, SEL, id key) {
  NSString* text = ns_cast<NSString>(key);
  if (!text) return nil;
  std::lock_guard<std::mutex> hold(self->lock);
  auto it = self->images.find(text->str());
  // The returned Ref is made while the lock is still held, so a clearDisk on another thread cannot
  // remove the entry in the middle of the copy.
  return it == self->images.end() ? Ref<>() : it->second;
}

void storeImageForKey(ImageCache* self, SEL, id image, id key) {
  NSString* text = ns_cast<NSString>(key);
  if (!image || !text) return;
  std::lock_guard<std::mutex> hold(self->lock);
  // A second image under the same key replaces the first.
  self->images[text->str()] = Ref<>(image);
}

void clearDisk(ImageCache* self, SEL) {
  std::lock_guard<std::mutex> hold(self->lock);
  self->images.clear();
}

Ref<> sharedManager(Class, SEL) {
  return sharedWebManager();
}

// The download itself: later, on the download thread, the picture of the URL
// goes into the disk cache and the completion gets it.
Ref<> download(WebImageManager* self, id urlObject, Block* completed) {
  // Counted when requested, so downloads that later fail are included.
  ++self->requested;
  // The callback runs later, when the caller's own references may be gone; the lambda's copies of
  // these Refs keep the URL and the block for it.
  Ref<> url(urlObject);
  Ref<Block> done(completed);
  // The mode is read once and captured, so a later setArtworkMode does not change a download
  // already requested.
  ArtworkMode mode = self->mode.load();
  hosts::ImageService::shared().request(mode, [url, done, mode](bool ok) {
    Ref<> image;
    if (ok) image = ref_cast<objc_object>(hosts::pictureAtURL(url));
    Ref<> error;
    // The image is stored before the completion is called, so a completion that looks in the cache
    // can find it. Without an image, the error is set in each mode but kNil, even when ok is true
    // and the URL gave no picture.
    if (image) {
      Ref<> key = msgSend<Ref<>>(url, "absoluteString"_sel);
      msgSend<void>(sharedCache(), "storeImage:forKey:"_sel, image, key);
    } else if (mode != ArtworkMode::kNil) {
      // The platform has no NSError: the error is its description.
      error = NSString::make("SDWebImageErrorDomain: the image could not be downloaded");
    }
    callBlock<void>(done, image.get(), error.get(), url.get());
  });
  // The pending request keeps no link to this object, so dropping it does not cancel the download.
  return NSString::make("SDWebImageCombinedOperation");
}

// Both download methods are registered on the class whatever the version, so the one that is
// switched off has to raise by itself.
[[noreturn]] void lacks(const char* sel) {
  objc_raise("NSInvalidArgumentException", std::string("-[SDWebImageManager ") + sel +
                                               "]: unrecognized selector sent to instance");
}

Ref<> downloadImageWithURL(WebImageManager* self, SEL, id url, NSUInteger, Block*,
                           Block* completed) {
  if (!has(self->selector.load(), Selector::kDownload)) lacks(kDownloadSelector);
  // Reached only when the selector is answered: a call that raises above adds to no counter.
  ++self->throughDownload;
  return download(self, url, completed);
}

Ref<> loadImageWithURL(WebImageManager* self, SEL, id url, NSUInteger, Block*, Block* completed) {
  if (!has(self->selector.load(), Selector::kLoad)) lacks(kLoadSelector);
  ++self->throughLoad;
  return download(self, url, completed);
}

// The class alone would say yes to both download selectors, since both are registered, so these
// two are answered from the current setting and the rest by the class. Comparing with == works
// because sel_registerName gives the same SEL for the same name.
BOOL respondsToSelector(WebImageManager* self, SEL, SEL asked) {
  if (asked == sel_registerName(kDownloadSelector))
    return has(self->selector.load(), Selector::kDownload);
  if (asked == sel_registerName(kLoadSelector)) return has(self->selector.load(), Selector::kLoad);
  return class_respondsToSelector(object_getClass(self), asked);
}

}  // namespace

void registerClasses() {
  static std::once_flag once;
  // Callers on other threads wait here until the first has built both classes.
  std::call_once(once, [] {
    ClassBuilder("SDImageCache", "NSObject")
        .storage<ImageCache>()
        .classMethod<&sharedImageCache>("sharedImageCache", "@@:")
        .method<&imageFromDiskCacheForKey>("imageFromDiskCacheForKey:", "@@:@")
        .method<&storeImageForKey>("storeImage:forKey:", "v@:@@")
        .method<&clearDisk>("clearDisk", "v@:")
        .build();
    ClassBuilder("SDWebImageManager", "NSObject")
        .storage<WebImageManager>()
        .classMethod<&sharedManager>("sharedManager", "@@:")
        .method<&downloadImageWithURL>(kDownloadSelector, "@@:@Q@?@?")
        .method<&loadImageWithURL>(kLoadSelector, "@@:@Q@?@?")
        .method<&respondsToSelector>("respondsToSelector:", "B@::")
        .build();
  });
}

// Registers first, because sharedWebManager() makes its instance from the registered class.
void setArtworkMode(ArtworkMode mode) {
  registerClasses();
  sharedWebManager()->mode = mode;
}

void setSelector(Selector selector) {
  registerClasses();
  sharedWebManager()->selector = selector;
}

void clearDiskCache() {
  registerClasses();
  msgSend<void>(sharedCache(), "clearDisk"_sel);
}

size_t downloadsRequested() {
  registerClasses();
  return sharedWebManager()->requested.load();
}

size_t downloadsRequestedThrough(Selector selector) {
  WebImageManager* m = sharedWebManager();
  if (selector == Selector::kDownload) return m->throughDownload.load();
  // kBoth matches neither test and gets the sum of the two counters.
  if (selector == Selector::kLoad) return m->throughLoad.load();
  return m->throughDownload.load() + m->throughLoad.load();
}

// The app is not used: the cache belongs to the process.
StepResult runCacheStep(HostApp&, const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0] != "clear") return StepResult::failed("usage: cache clear");
  clearDiskCache();
  return StepResult::done();
}

// Changes which selectors are answered from the next message on; downloads already requested still
// complete, and the counters keep their values.
StepResult runManagerStep(HostApp&, const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "download") {
    setSelector(Selector::kDownload);
  } else if (args.size() == 1 && args[0] == "load") {
    setSelector(Selector::kLoad);
  } else if (args.size() == 1 && args[0] == "both") {
    setSelector(Selector::kBoth);
  } else {
    return StepResult::failed("usage: manager download|load|both");
  }
  return StepResult::done();
}

}  // namespace hosts::sdwebimage
