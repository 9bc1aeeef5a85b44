// JAudioTrack: the tracks of the jetAudio app, whose pictures are read from
// the files themselves, at once.
#include "foundation/ns_cast.h"
#include "hosts/jetaudio/classes.h"
#include "hosts/jetaudio/jetaudio_host.h"
#include "hosts/kit/artwork.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace jetaudio {

// Atomic because the host's setArtworkMode writes it while tracks may be asked for pictures on
// another thread.
std::atomic<bool> gTracksHaveArtwork{true};

namespace {

Ref<> getTitle(Track* self, SEL) {
  return self->title;
}
Ref<> getArtist(Track* self, SEL) {
  return self->artist;
}
Ref<> getArtworkWithSize(Track* self, SEL, CGSize size) {
  // Sizes of zero or less must stop here, since trackArtwork would raise them to a one-pixel
  // picture.
  if (!gTracksHaveArtwork.load() || size.width <= 0 || size.height <= 0) return nil;
  // The picture is a square whose side is the height: 100 by 50 points gives 50 by 50.
  return hosts::trackArtwork(hosts::artworkSeed(self->info), size.height);
}

}  // namespace

Class trackClass() {
  return objc::namedClass<"JAudioTrack">();
}

void registerTrackClass() {
  ClassBuilder("JAudioTrack", "NSObject")
      .storage<Track>()
      .method<&getTitle>("getTitle", "@@:")
      .method<&getArtist>("getArtist", "@@:")
      .method<&getArtworkWithSize>("getArtworkWithSize:", "@@:{CGSize=dd}")
      .build();
}

Ref<> makeTrack(const hosts::TrackInfo& track) {
  // The class must exist before an instance can be created, and a track may be made before any
  // host is.
  registerClasses();
  Ref<Track> t = ref_cast<Track>(class_createInstance(trackClass(), 0));
  t->info = track;
  t->title = NSString::make(track.title);
  t->artist = NSString::make(track.artist);
  return t;
}

hosts::TrackInfo trackInfo(id track) {
  // Anything but a JAudioTrack gives an empty TrackInfo; the cast is valid only after this check.
  if (!foundation::isKindOf(track, trackClass())) return {};
  return static_cast<Track*>(track)->info;
}

}  // namespace jetaudio
