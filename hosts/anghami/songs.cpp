// ANGSong and ANGImageDownloadSpec: the songs of the Anghami app and the
// descriptions of their cover downloads.
#include <functional>

#include "foundation/ns_cast.h"
#include "hosts/anghami/anghami_host.h"
#include "hosts/anghami/classes.h"
#include "hosts/kit/artwork.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace anghami {
namespace {

Ref<> title(Song* self, SEL) {
  return self->title;
}
Ref<> artistName(Song* self, SEL) {
  return self->artistName;
}
Ref<> songId(Song* self, SEL) {
  return self->songId;
}

// Equality goes by songId alone, so two separate objects made from the same track count as equal;
// ANGPlayQueue's removeSong: relies on this. The class check must come first, because the cast
// below it checks nothing.
BOOL isEqual(Song* self, SEL, id other) {
  if (!foundation::isKindOf(other, songClass())) return NO;
  return static_cast<Song*>(other)->songId->equals(self->songId);
}

// Built from songId, the same field isEqual: compares, so equal songs have equal hashes. Change
// the two together.
NSUInteger hash(Song* self, SEL) {
  return std::hash<std::string>()(self->songId->str());
}

Ref<> imageDownloadSpecWithSize(Song* self, SEL, NSInteger size) {
  Ref<ImageDownloadSpec> spec = ref_cast<ImageDownloadSpec>(class_createInstance(specClass(), 0));
  // The size is part of the key, so each size is cached separately: id "ang:Ahwak/Abdel Halim
  // Hafez" at 60 points gives "ang:Ahwak/Abdel Halim Hafez@60".
  spec->cacheKey = NSString::make(self->songId->str() + "@" + std::to_string(size));
  spec->seed = hosts::artworkSeed(self->info);
  spec->size = size;
  return spec;
}

Ref<> cacheKey(ImageDownloadSpec* self, SEL) {
  return self->cacheKey;
}
NSInteger specSize(ImageDownloadSpec* self, SEL) {
  return self->size;
}

}  // namespace

Class songClass() {
  return objc::namedClass<"ANGSong">();
}
Class specClass() {
  return objc::namedClass<"ANGImageDownloadSpec">();
}

void registerSongClasses() {
  ClassBuilder("ANGSong", "NSObject")
      .storage<Song>()
      .method<&title>("title", "@@:")
      .method<&artistName>("artistName", "@@:")
      .method<&songId>("songId", "@@:")
      .method<&imageDownloadSpecWithSize>("imageDownloadSpecWithSize:", "@@:q")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .build();
  ClassBuilder("ANGImageDownloadSpec", "NSObject")
      .storage<ImageDownloadSpec>()
      .method<&cacheKey>("cacheKey", "@@:")
      .method<&specSize>("size", "q@:")
      .build();
}

Ref<> makeSong(const hosts::TrackInfo& track) {
  // The class must be registered before songClass() is used to create an instance; repeated calls
  // are harmless.
  registerClasses();
  Ref<Song> song = ref_cast<Song>(class_createInstance(songClass(), 0));
  song->info = track;
  song->title = NSString::make(track.title);
  song->artistName = NSString::make(track.artist);
  // The id is derived from title and artist only, so making the same track twice gives songs that
  // are equal but not identical.
  song->songId = NSString::make("ang:" + track.title + "/" + track.artist);
  return song;
}

// An object of another class gives an empty TrackInfo instead of a failure.
hosts::TrackInfo songInfo(id song) {
  if (!foundation::isKindOf(song, songClass())) return {};
  return static_cast<Song*>(song)->info;
}

}  // namespace anghami
