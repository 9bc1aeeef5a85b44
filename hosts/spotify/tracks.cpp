// SPTPlayerTrack and SPTPlayerState: the Spotify app's tracks and the player's
// snapshots; and the catalogue of cover pictures behind the tracks' URLs.
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/artwork.h"
#include "hosts/spotify/classes.h"
#include "hosts/spotify/spotify_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace spotify {
namespace {

// Gives out track objects whose Objective-C getters answer from C++ storage, and keeps one
// process-wide map from cover URL to picture seed. makeTrack hashes title and artist into one
// hexadecimal name, uses it in both the URI and the cover URL, and files the seed under that URL
// so that findCover can later turn the URL back into a picture. The mutex guards only the map; the
// fields of a track have no lock.
struct Catalogue {
  std::mutex lock;
  std::map<std::string, std::string> seeds;  // cover URL -> picture seed
};
Catalogue& catalogue() {
  static Catalogue* c = new Catalogue();  // never freed: loaders read it from their thread
  return *c;
}

Ref<> uri(Track* self, SEL) {
  return self->uri;
}
Ref<> trackTitle(Track* self, SEL) {
  return self->title;
}
Ref<> artistTitle(Track* self, SEL) {
  return self->artist;
}
Ref<> coverArtURL(Track* self, SEL) {
  return self->coverArtURL;
}
BOOL isEqual(Track* self, SEL, id other) {
  // The kind check has to come before the cast, because uri is read straight from Track's storage.
  if (!foundation::isKindOf(other, trackClass())) return NO;
  return static_cast<Track*>(other)->uri->equals(self->uri);
}
// Hashes the same URI text that isEqual compares, so equal tracks get equal hashes. Change both
// together, or hashed collections will miss equal tracks.
NSUInteger hash(Track* self, SEL) {
  return std::hash<std::string>()(self->uri->str());
}

Ref<> stateTrack(PlayerState* self, SEL) {
  return self->track;
}
Ref<> stateFuture(PlayerState* self, SEL) {
  return self->future;
}
Ref<> stateQueued(PlayerState* self, SEL) {
  return self->queued;
}
Ref<> statePast(PlayerState* self, SEL) {
  return self->past;
}
BOOL stateShuffling(PlayerState* self, SEL) {
  return self->shuffling;
}

// A stable hexadecimal name for a text (FNV-1a), for URIs and cover URLs.
std::string hexName(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  // Bytes are taken as unsigned, so a UTF-8 byte of 0x80 or more is not sign-extended into the
  // high bits before the XOR.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Sixteen zero-padded digits and the terminating null, so each name has the same length.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace

Class trackClass() {
  return objc::namedClass<"SPTPlayerTrack">();
}
Class playerStateClass() {
  return objc::namedClass<"SPTPlayerState">();
}

// Adding a URL again replaces its seed.
void addCover(const std::string& url, const std::string& seed) {
  std::lock_guard<std::mutex> hold(catalogue().lock);
  catalogue().seeds[url] = seed;
}

// Copies the seed out while the lock is held. For an unknown URL it returns false and leaves *seed
// untouched.
bool findCover(const std::string& url, std::string* seed) {
  std::lock_guard<std::mutex> hold(catalogue().lock);
  auto it = catalogue().seeds.find(url);
  if (it == catalogue().seeds.end()) return false;
  *seed = it->second;
  return true;
}

void registerTrackClasses() {
  ClassBuilder("SPTPlayerTrack", "NSObject")
      .storage<Track>()
      .method<&uri>("URI", "@@:")
      .method<&trackTitle>("trackTitle", "@@:")
      .method<&artistTitle>("artistTitle", "@@:")
      .method<&coverArtURL>("coverArtURL", "@@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .build();
  ClassBuilder("SPTPlayerState", "NSObject")
      .storage<PlayerState>()
      .method<&stateTrack>("track", "@@:")
      .method<&stateFuture>("future", "@@:")
      .method<&stateQueued>("queued", "@@:")
      .method<&statePast>("past", "@@:")
      .method<&stateShuffling>("isShuffling", "B@:")
      .build();
}

Ref<> makeTrack(const hosts::TrackInfo& info) {
  registerClasses();
  Ref<Track> track = ref_cast<Track>(class_createInstance(trackClass(), 0));
  // The newline keeps "ab" by "c" apart from "a" by "bc". The same title and artist give the same
  // URI, so two such tracks are equal.
  std::string name = hexName(info.title + "\n" + info.artist);
  std::string cover = "https://i.scdn.co/image/ab67616d0000b273" + name;
  // Filed before the track is returned, so whoever gets the URL from the track finds its seed.
  addCover(cover, hosts::artworkSeed(info));
  track->info = info;
  track->uri = NSString::make("spotify:track:" + name);
  track->title = NSString::make(info.title);
  track->artist = NSString::make(info.artist);
  track->coverArtURL =
      msgSend<Ref<>>(objc_getClass("NSURL"), "URLWithString:"_sel, NSString::make(cover));
  return track;
}

// Returns a copy; an object of another kind gives an empty TrackInfo.
hosts::TrackInfo trackInfo(id track) {
  if (!foundation::isKindOf(track, trackClass())) return {};
  return static_cast<Track*>(track)->info;
}

}  // namespace spotify
