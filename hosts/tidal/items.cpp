// _TtC4WiMP13PlayQueueItem and WMPImageService: the TIDAL app's queue items
// and the service that gives their album covers at once.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "foundation/NSNumber.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/artwork.h"
#include "hosts/tidal/classes.h"
#include "hosts/tidal/tidal_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"
#include "uikit/artwork_generator.h"

namespace tidal {
namespace {

// Both defaultAlbumImage and defaultAlbumPixels draw from this seed, which is what keeps the
// service's picture and the generated pixels in agreement.
constexpr const char* kDefaultAlbumSeed = "TIDAL default album";

// One mode for the whole process, not one per service object or per host, so launch() sets it back
// to kOk.
std::atomic<hosts::ArtworkMode> gImageMode{hosts::ArtworkMode::kOk};

// The app's album catalogue: album id -> (resource id, cover seed).
struct Albums {
  // Guards covers: makeItem writes under it and coverSeed reads under it.
  std::mutex lock;
  // Nothing here erases an entry, so an album id still finds its cover after its queue item is
  // gone.
  std::map<long long, std::pair<std::string, std::string>> covers;
};
Albums& albums() {
  static Albums* a = new Albums();  // used until exit
  return *a;
}

Ref<> title(Item* self, SEL) {
  return self->title;
}
Ref<> artistTitle(Item* self, SEL) {
  return self->artistTitle;
}
long long albumId(Item* self, SEL) {
  return self->albumId;
}
Ref<> imageResourceId(Item* self, SEL) {
  return self->imageResourceId;
}
// Equality rests on itemId alone. Two makeItem calls for the same track give "item-1" and
// "item-2", which differ, while a copyItem result equals its source. The class check must come
// before the cast.
BOOL isEqual(Item* self, SEL, id other) {
  if (!foundation::isKindOf(other, itemClass())) return NO;
  return static_cast<Item*>(other)->itemId->equals(self->itemId);
}
// Hashes the same text that isEqual compares, so equal items get equal hashes, as sets and
// dictionaries require.
NSUInteger hash(Item* self, SEL) {
  return std::hash<std::string>()(self->itemId->str());
}

// Gives nil unless the mode is kOk, both arguments have the expected classes and the catalogue
// knows the pair. The picture is then made from the track's seed at the size in points, so size
// class 8 asks for 80.0.
Ref<> imageForAlbum(id, SEL, id album, id resource, long long size) {
  if (gImageMode.load() != hosts::ArtworkMode::kOk) return nil;
  NSNumber* number = ns_cast<NSNumber>(album);
  NSString* resourceId = ns_cast<NSString>(resource);
  if (!number || !resourceId) return nil;
  std::string seed = coverSeed(msgSend<long long>(number, "longLongValue"_sel), resourceId->str());
  if (seed.empty()) return nil;
  return hosts::trackArtwork(seed, pointsOfSize(size));
}

// Does not look at gImageMode, so the default picture is still given when album covers are
// switched off.
Ref<> defaultAlbumImage(id, SEL, long long size) {
  return hosts::trackArtwork(kDefaultAlbumSeed, pointsOfSize(size));
}

}  // namespace

Class itemClass() {
  return objc::namedClass<"_TtC4WiMP13PlayQueueItem">();
}
Class imageServiceClass() {
  return objc::namedClass<"WMPImageService">();
}

void setImageMode(hosts::ArtworkMode mode) {
  gImageMode = mode;
}

// Both keys must agree: if album 1001 was stored with "cover-1", asking for 1001 with "cover-2"
// gives an empty string, just as an unknown album does. The result is a copy, so it stays valid
// after the lock is released.
std::string coverSeed(long long albumId, const std::string& resourceId) {
  Albums& a = albums();
  std::lock_guard<std::mutex> hold(a.lock);
  auto it = a.covers.find(albumId);
  if (it == a.covers.end() || it->second.first != resourceId) return {};
  return it->second.second;
}

// Class 8 gives 80.0. Zero and negative classes are treated like class 1 and give 10.0, so the
// result is never zero or negative.
double pointsOfSize(long long sizeClass) {
  return sizeClass > 0 ? static_cast<double>(sizeClass) * 10.0 : 10.0;
}

uikit::Pixels defaultAlbumPixels(uint32_t width, uint32_t height) {
  return uikit::generateArtworkPixels(kDefaultAlbumSeed, width, height);
}

void registerItemClasses() {
  ClassBuilder("_TtC4WiMP13PlayQueueItem", "NSObject")
      .storage<Item>()
      .method<&title>("title", "@@:")
      .method<&artistTitle>("artistTitle", "@@:")
      .method<&albumId>("albumId", "q@:")
      .method<&imageResourceId>("imageResourceId", "@@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .build();
}

void registerImageServiceClass() {
  // The type strings must follow the C++ signatures: "@@:@@q" is an object result, self, the
  // selector, two objects and a long long.
  ClassBuilder("WMPImageService", "NSObject")
      .method<&imageForAlbum>("imageForAlbumId:withImageResourceId:size:", "@@:@@q")
      .method<&defaultAlbumImage>("getDefaultAlbumImageForSize:", "@@:q")
      .build();
}

// Registers the classes first, because the item is created from its runtime class and this may run
// before any host exists.
Ref<> makeItem(const hosts::TrackInfo& track) {
  registerClasses();
  // Numbers items across the whole process. The first call gets n = 1, hence "item-1", album 1001
  // and "cover-1"; the same track added twice still makes two separate entries.
  static std::atomic<long long> serial{0};
  long long n = ++serial;
  Ref<Item> item = ref_cast<Item>(class_createInstance(itemClass(), 0));
  item->info = track;
  item->itemId = NSString::make("item-" + std::to_string(n));
  item->title = NSString::make(track.title);
  item->artistTitle = NSString::make(track.artist);
  // Each entry has an album of its own, with the track's own picture.
  item->albumId = 1000 + n;
  std::string resource = "cover-" + std::to_string(n);
  item->imageResourceId = NSString::make(resource);
  {
    // Without this catalogue entry imageForAlbum would answer nil for the new item. The stored
    // resource must be the same text as imageResourceId, since coverSeed compares them.
    Albums& a = albums();
    std::lock_guard<std::mutex> hold(a.lock);
    a.covers[item->albumId] = {resource, hosts::artworkSeed(track)};
  }
  return item;
}

// Takes no new serial and adds nothing to the catalogue. Sharing itemId makes the copy equal to
// its source, and sharing albumId and imageResourceId makes it find the same cover. Anything but a
// queue item gives null.
Ref<> copyItem(id item) {
  if (!foundation::isKindOf(item, itemClass())) return nullptr;
  auto* from = static_cast<Item*>(item);
  Ref<Item> copy = ref_cast<Item>(class_createInstance(itemClass(), 0));
  copy->info = from->info;
  copy->itemId = from->itemId;
  copy->title = from->title;
  copy->artistTitle = from->artistTitle;
  copy->albumId = from->albumId;
  copy->imageResourceId = from->imageResourceId;
  return copy;
}

hosts::TrackInfo itemInfo(id item) {
  // An object of another class gives an empty TrackInfo instead of being cast to storage it does
  // not have.
  if (!foundation::isKindOf(item, itemClass())) return {};
  return static_cast<Item*>(item)->info;
}

}  // namespace tidal
