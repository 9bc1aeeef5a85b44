// RHPlayQueueItem, RHPlayableEntity, RHTrack, RHArtist, RHAlbum and
// RHImageProvider: what the Napster app plays, and the album covers it has
// at hand.
#include <string>

#include "foundation/ns_cast.h"
#include "hosts/kit/artwork.h"
#include "hosts/napster/classes.h"
#include "hosts/napster/napster_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace napster {
namespace {

// Builds the tree of objects behind a queue item and draws album covers. makeItem links item,
// entity, track, artist and album, and copies the plain track info onto the item, where itemInfo
// finds it without walking the tree. A cover is drawn when asked for, from the seed makeItem
// stored in the album.
constexpr const char* kPlaceholderSeed = "Napster album placeholder";

Ref<> itemEntity(QueueItem* self, SEL) {
  return self->entity;
}
Ref<> entityTrack(PlayableEntity* self, SEL) {
  return self->track;
}
Ref<> trackName(Track* self, SEL) {
  return self->name;
}
Ref<> trackArtist(Track* self, SEL) {
  return self->artist;
}
Ref<> trackAlbum(Track* self, SEL) {
  return self->album;
}
Ref<> artistName(Artist* self, SEL) {
  return self->name;
}

// A picture of that many points wide and high on the main screen.
Ref<> drawn(const std::string& seed, CGSize size) {
  return hosts::artworkOfSize(seed, size, hosts::screenScale());
}

// Answers at once and leaves the promise unused. The cover needs mode kOk and a real RHAlbum; the
// class check also guards the cast. Failing either, the caller gets the placeholder if it asked
// for one, else nil.
Ref<> imageForAlbum(ImageProvider* self, SEL, id album, CGSize size, BOOL usePlaceholder,
                    id /*promise*/) {
  if (self->mode.load() == hosts::ArtworkMode::kOk &&
      foundation::isKindOf(album, objc::namedClass<"RHAlbum">())) {
    return drawn(static_cast<Album*>(album)->seed, size);
  }
  if (usePlaceholder) return drawn(kPlaceholderSeed, size);
  return nil;
}

// T must be the storage type that cls was registered with, since the new instance is used as a T.
template <class T>
Ref<T> make(Class cls) {
  return ref_cast<T>(class_createInstance(cls, 0));
}

}  // namespace

void registerCatalogClasses() {
  ClassBuilder("RHArtist", "NSObject").storage<Artist>().method<&artistName>("name", "@@:").build();
  // Has no methods: imageForAlbum reads the seed directly from the storage.
  ClassBuilder("RHAlbum", "NSObject").storage<Album>().build();
  ClassBuilder("RHTrack", "NSObject")
      .storage<Track>()
      .method<&trackName>("name", "@@:")
      .method<&trackArtist>("artist", "@@:")
      .method<&trackAlbum>("album", "@@:")
      .build();
  ClassBuilder("RHPlayableEntity", "NSObject")
      .storage<PlayableEntity>()
      .method<&entityTrack>("playableTrack", "@@:")
      .build();
  ClassBuilder("RHPlayQueueItem", "NSObject")
      .storage<QueueItem>()
      .method<&itemEntity>("playableEntity", "@@:")
      .build();
  // The size travels by value, so its type string spells out the struct as two doubles.
  ClassBuilder("RHImageProvider", "NSObject")
      .storage<ImageProvider>()
      .method<&imageForAlbum>("imageForAlbum:size:usePlaceholder:promise:", "@@:@{CGSize=dd}B@")
      .build();
}

// Needs the classes registered beforehand; unlike makeItem, it does not see to that itself.
Ref<> makeImageProvider() {
  return class_createInstance(objc::namedClass<"RHImageProvider">(), 0);
}

Ref<> makeItem(const hosts::TrackInfo& info, ItemKind kind) {
  registerClasses();
  Ref<Artist> artist = make<Artist>(objc::namedClass<"RHArtist">());
  artist->name = NSString::make(info.artist);
  Ref<Album> album = make<Album>(objc::namedClass<"RHAlbum">());
  album->seed = hosts::artworkSeed(info);
  Ref<Track> track = make<Track>(objc::namedClass<"RHTrack">());
  track->name = NSString::make(info.title);
  track->artist = artist;
  track->album = album;
  track->info = info;
  Ref<PlayableEntity> entity = make<PlayableEntity>(objc::namedClass<"RHPlayableEntity">());
  // Only kTrack fills the entity's track. With kNoEntity the entity made here is dropped and the
  // item's stays nil; any other kind gives an entity without a track. The item keeps its info in
  // each case, so the queue can still show it.
  if (kind == ItemKind::kTrack) entity->track = track;
  Ref<QueueItem> item = make<QueueItem>(objc::namedClass<"RHPlayQueueItem">());
  if (kind != ItemKind::kNoEntity) item->entity = entity;
  item->info = info;
  return item;
}

// An object of another class gives an empty info instead of a bad cast.
hosts::TrackInfo itemInfo(id item) {
  if (!foundation::isKindOf(item, objc::namedClass<"RHPlayQueueItem">())) return {};
  return static_cast<QueueItem*>(item)->info;
}

}  // namespace napster
