// The Music app's items and their pictures: MPCModelGenericAVItem,
// MPMediaItem, MPAVItem, MPMediaItemArtwork, MPArtworkCatalog, MPPlaceholderArtwork;
// and the objects of an "add to queue": MPCPlaybackContext, MPCModelQueueFeeder.
#include <atomic>

#include "foundation/ns_cast.h"
#include "hosts/apple_music/apple_music_host.h"
#include "hosts/apple_music/classes.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/getter.h"
#include "hosts/kit/image_service.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"
#include "uikit/artwork_generator.h"

namespace apple_music {
namespace {

// Read once for each item, when makeItem builds its catalog block, so a change reaches only items
// made afterwards; items already queued keep the block they have.
std::atomic<Catalog> gCatalog{Catalog::kOn};
// Read again at every image request, so unlike the setting above a change also applies to items
// and catalogs that already exist.
std::atomic<hosts::ArtworkMode> gMode{hosts::ArtworkMode::kOk};
// One counter serves both item classes, so a generic item and a media item never share an
// identifier; the first ones made are "item-1" and "item-2".
std::atomic<uint64_t> gNextItemID{1};

// The suffix keeps a media item's own picture apart from the catalog's cover of the same track,
// which is drawn from the plain artworkSeed. That way the two sources can be told from each other.
std::string mediaSeed(const hosts::TrackInfo& track) {
  return hosts::artworkSeed(track) + "\nthe media item's own";
}
std::string placeholderSeed(long mediaType) {
  return "no art for media type " + std::to_string(mediaType);
}

void setFittingSize(ArtworkCatalog* self, SEL, CGSize size) {
  self->fittingSize = size;
}
void setDestinationScale(ArtworkCatalog* self, SEL, double scale) {
  if (scale > 0) self->destinationScale = scale;
}
void requestImage(ArtworkCatalog* self, SEL, Block* completion) {
  Ref<Block> done(completion);
  std::string seed = self->seed;
  CGSize size = self->fittingSize;
  double scale = self->destinationScale;
  // A catalog may call back more than once (the picture it had at hand, then
  // the one it loaded), each time with a new image.
  int calls = self->calls;
  hosts::ImageService::shared().request(gMode.load(), [done, seed, size, scale, calls](bool ok) {
    for (int call = 0; call < calls; ++call) {
      Ref<UIImage> image = ok ? hosts::artworkOfSize(seed, size, scale) : nullptr;
      callBlock<void>(done, static_cast<id>(image.get()));
    }
  });
}

Ref<> imageWithSize(MediaItemArtwork* self, SEL, CGSize size) {
  return hosts::artworkOfSize(self->seed, size, hosts::screenScale());
}

Ref<> noArtPlaceholder(Class, SEL, NSInteger mediaType) {
  return hosts::artworkOfSize(placeholderSeed(mediaType), CGSize{100.0, 100.0},
                              hosts::screenScale());
}

Ref<Block> catalogBlockFor(const std::string& seed) {
  Catalog kind = gCatalog.load();
  switch (kind) {
    case Catalog::kOff:
      return nullptr;
    case Catalog::kNilOne:
      return makeBlock<Ref<>()>([] { return Ref<>(); });
    case Catalog::kOn:
    case Catalog::kTwice:
      break;
  }
  int calls = kind == Catalog::kTwice ? 2 : 1;
  return makeBlock<Ref<>()>([seed, calls]() -> Ref<> {
    Ref<ArtworkCatalog> catalog = ref_cast<ArtworkCatalog>(class_createInstance(catalogClass(), 0));
    catalog->seed = seed;
    catalog->calls = calls;
    return catalog;
  });
}

// `cls` must be a class registered with Item as its storage, because the new instance is written
// to as an Item. The artwork field stays nil here; makeMediaItem fills it in.
Ref<Item> makeItem(Class cls, const hosts::TrackInfo& track) {
  Ref<Item> item = ref_cast<Item>(class_createInstance(cls, 0));
  item->info = track;
  item->title = NSString::make(track.title);
  item->artist = NSString::make(track.artist);
  item->contentItemID = NSString::make("item-" + std::to_string(gNextItemID++));
  item->catalogBlock = catalogBlockFor(hosts::artworkSeed(track));
  return item;
}

}  // namespace

Class genericItemClass() {
  return objc::namedClass<"MPCModelGenericAVItem">();
}
Class mediaItemClass() {
  return objc::namedClass<"MPMediaItem">();
}
Class untitledItemClass() {
  return objc::namedClass<"MPAVItem">();
}
Class catalogClass() {
  return objc::namedClass<"MPArtworkCatalog">();
}
Class playbackContextClass() {
  return objc::namedClass<"MPCPlaybackContext">();
}
Class queueFeederClass() {
  return objc::namedClass<"MPCModelQueueFeeder">();
}

hosts::ArtworkMode catalogMode() {
  return gMode.load();
}
void setCatalogMode(hosts::ArtworkMode mode) {
  gMode = mode;
}
void setCatalog(Catalog catalog) {
  gCatalog = catalog;
}

void registerItemClasses() {
  ClassBuilder("MPCModelGenericAVItem", "NSObject")
      .storage<Item>()
      .method<&hosts::getter<&Item::title>>("mainTitle", "@@:")
      .method<&hosts::getter<&Item::artist>>("artist", "@@:")
      .method<&hosts::getter<&Item::contentItemID>>("contentItemID", "@@:")
      .method<&hosts::getter<&Item::catalogBlock>>("artworkCatalogBlock", "@?@:")
      .build();
  ClassBuilder("MPMediaItem", "NSObject")
      .storage<Item>()
      .method<&hosts::getter<&Item::title>>("title", "@@:")
      .method<&hosts::getter<&Item::artist>>("artist", "@@:")
      .method<&hosts::getter<&Item::contentItemID>>("contentItemID", "@@:")
      .method<&hosts::getter<&Item::catalogBlock>>("artworkCatalogBlock", "@?@:")
      .method<&hosts::getter<&Item::artwork>>("artwork", "@@:")
      .build();
  // The plain player item: an artist and artwork, but no title of any name.
  ClassBuilder("MPAVItem", "NSObject")
      .storage<Item>()
      .method<&hosts::getter<&Item::artist>>("artist", "@@:")
      .method<&hosts::getter<&Item::contentItemID>>("contentItemID", "@@:")
      .method<&hosts::getter<&Item::catalogBlock>>("artworkCatalogBlock", "@?@:")
      .build();
  ClassBuilder("MPMediaItemArtwork", "NSObject")
      .storage<MediaItemArtwork>()
      .method<&imageWithSize>("imageWithSize:", "@@:{CGSize=dd}")
      .build();
  ClassBuilder("MPArtworkCatalog", "NSObject")
      .storage<ArtworkCatalog>()
      .method<&setFittingSize>("setFittingSize:", "v@:{CGSize=dd}")
      .method<&setDestinationScale>("setDestinationScale:", "v@:d")
      .method<&requestImage>("requestImageWithCompletionHandler:", "v@:@?")
      .build();
  ClassBuilder("MPPlaceholderArtwork", "NSObject")
      .classMethod<&noArtPlaceholder>("noArtPlaceholderImageForMediaType:", "@@:q")
      .build();
  ClassBuilder("MPCPlaybackContext", "NSObject")
      .storage<PlaybackContext>()
      .method<&hosts::getter<&PlaybackContext::item>>("item", "@@:")
      .build();
  ClassBuilder("MPCModelQueueFeeder", "NSObject")
      .storage<QueueFeeder>()
      .method<&hosts::getter<&QueueFeeder::shuffled>>("isShuffled", "B@:")
      .build();
}

Ref<> makeGenericItem(const hosts::TrackInfo& track) {
  return makeItem(genericItemClass(), track);
}

// A media item has two sources of pictures: the catalog block from makeItem, and this artwork
// object with a seed of its own.
Ref<> makeMediaItem(const hosts::TrackInfo& track) {
  Ref<Item> item = makeItem(mediaItemClass(), track);
  Ref<MediaItemArtwork> artwork =
      ref_cast<MediaItemArtwork>(class_createInstance(objc::namedClass<"MPMediaItemArtwork">(), 0));
  artwork->seed = mediaSeed(track);
  item->artwork = artwork;
  return item;
}

Ref<> makeUntitledItem(const hosts::TrackInfo& track) {
  return makeItem(untitledItemClass(), track);
}

hosts::TrackInfo itemInfo(id item) {
  if (!foundation::isKindOf(item, genericItemClass()) &&
      !foundation::isKindOf(item, mediaItemClass()) &&
      !foundation::isKindOf(item, untitledItemClass()))
    return {};
  return static_cast<Item*>(item)->info;
}

// Takes its seed from mediaSeed, as makeMediaItem does, so both name the same picture. The size is
// in pixels, not points.
uikit::Pixels mediaArtworkPixels(const hosts::TrackInfo& track, uint32_t width, uint32_t height) {
  return uikit::generateArtworkPixels(mediaSeed(track), width, height);
}

uikit::Pixels placeholderPixels(long mediaType, uint32_t width, uint32_t height) {
  return uikit::generateArtworkPixels(placeholderSeed(mediaType), width, height);
}

}  // namespace apple_music
