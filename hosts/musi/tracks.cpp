// MTrack and MMusicTrack: the Musi app's tracks, and the playing one.
#include <functional>

#include "foundation/NSURL.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/artwork_url.h"
#include "hosts/musi/classes.h"
#include "hosts/musi/musi_host.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace musi {
namespace {

// Stores a track's title, artist and artwork URL in an Objective-C object and reads them back
// through runtime getters. registerTrackClasses binds the getters to the class names, and
// makeTrack fills the MTrack fields they return. Identity rests on trackId alone, which isEqual
// and hash both read, and trackInfo leads from an object back to its C++ description.
Ref<> name(Track* self, SEL) {
  return self->name;
}
Ref<> creator(Track* self, SEL) {
  return self->creator;
}
Ref<> thumbnailSmallURL(Track* self, SEL) {
  return self->thumbnailSmallURL;
}
BOOL isEqual(Track* self, SEL, id other) {
  // The kind check must come before the cast, which would otherwise read trackId out of an object
  // with other storage.
  if (!foundation::isKindOf(other, trackClass())) return NO;
  return static_cast<Track*>(other)->trackId->equals(self->trackId);
}
NSUInteger hash(Track* self, SEL) {
  // Hashes the same string that isEqual compares, because equal objects must have equal hashes to
  // work in sets and dictionaries.
  return std::hash<std::string>()(self->trackId->str());
}

Ref<> musicTrackTrack(MusicTrack* self, SEL) {
  return self->track;
}

}  // namespace

Class trackClass() {
  return objc::namedClass<"MTrack">();
}
Class musicTrackClass() {
  return objc::namedClass<"MMusicTrack">();
}

void registerTrackClasses() {
  ClassBuilder("MTrack", "NSObject")
      .storage<Track>()
      .method<&name>("name", "@@:")
      .method<&creator>("creator", "@@:")
      .method<&thumbnailSmallURL>("thumbnailSmallURL", "@@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .build();
  ClassBuilder("MMusicTrack", "NSObject")
      .storage<MusicTrack>()
      .method<&musicTrackTrack>("track", "@@:")
      .build();
}

Ref<> makeTrack(const hosts::TrackInfo& info) {
  registerClasses();
  Ref<Track> track = ref_cast<Track>(class_createInstance(trackClass(), 0));
  track->info = info;
  // "Smooth" by "Santana" gives "yt:Smooth/Santana", so two tracks made from the same info are
  // equal although they are separate objects.
  track->trackId = NSString::make("yt:" + info.title + "/" + info.artist);
  track->name = NSString::make(info.title);
  track->creator = NSString::make(info.artist);
  track->thumbnailSmallURL = NSURL::parse(hosts::artworkURL("i.musi.test", info, kThumbnailPoints));
  return track;
}

hosts::TrackInfo trackInfo(id track) {
  if (!foundation::isKindOf(track, trackClass())) return {};
  return static_cast<Track*>(track)->info;
}

}  // namespace musi
