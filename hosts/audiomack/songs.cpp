// AMSong: the songs of the Audiomack app.
#include <functional>

#include "foundation/ns_cast.h"
#include "hosts/audiomack/audiomack_host.h"
#include "hosts/audiomack/classes.h"
#include "hosts/kit/artwork_url.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace audiomack {
namespace {

// Defines the AMSong class and converts between it and TrackInfo. makeSong() fills the NSString
// fields that the getters answer and also keeps the original TrackInfo, which songInfo() hands
// back unchanged. Equality rests on itemId alone, and the queue's search for an equal song depends
// on that.
Ref<> title(Song* self, SEL) {
  return self->title;
}
Ref<> artist(Song* self, SEL) {
  return self->artist;
}
Ref<> itemId(Song* self, SEL) {
  return self->itemId;
}
Ref<> image(Song* self, SEL) {
  return self->image;
}
BOOL isEqual(Song* self, SEL, id other) {
  // The class is checked first because the cast below would otherwise read another class's storage
  // as a Song.
  if (!foundation::isKindOf(other, songClass())) return NO;
  return static_cast<Song*>(other)->itemId->equals(self->itemId);
}
NSUInteger hash(Song* self, SEL) {
  // Hashes the same field that isEqual compares, since equal objects must have equal hashes.
  return std::hash<std::string>()(self->itemId->str());
}

}  // namespace

Class songClass() {
  return objc::namedClass<"AMSong">();
}

void registerSongClass() {
  ClassBuilder("AMSong", "NSObject")
      .storage<Song>()
      .method<&title>("title", "@@:")
      .method<&artist>("artist", "@@:")
      .method<&itemId>("itemId", "@@:")
      .method<&image>("image", "@@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .build();
}

std::string imageURL(const hosts::TrackInfo& track) {
  return hosts::artworkURL("assets.audiomack.test", track, kArtworkPoints);
}

Ref<> makeSong(const hosts::TrackInfo& track) {
  // Lets a song be made before any host exists.
  registerClasses();
  Ref<Song> song = ref_cast<Song>(class_createInstance(songClass(), 0));
  song->info = track;
  song->title = NSString::make(track.title);
  song->artist = NSString::make(track.artist);
  // Derived from the track's text, so "Suge" by "DaBaby" is always "am:Suge/DaBaby" and two songs
  // made from it are equal.
  song->itemId = NSString::make("am:" + track.title + "/" + track.artist);
  song->image = NSString::make(imageURL(track));
  return song;
}

hosts::TrackInfo songInfo(id song) {
  if (!foundation::isKindOf(song, songClass())) return {};
  return static_cast<Song*>(song)->info;
}

}  // namespace audiomack
