// DZRPlaybackQueuer, DZRMyMusicShuffleQueuer and DZRAudioPlayer: the Deezer
// app's play queue and the player that holds it.
//
// The queue lives in the ivar _tracks, which is all the queuer reads: every
// edit makes a new array and stores it there.
#include <algorithm>
#include <map>
#include <string>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "foundation/ns_cast.h"
#include "hosts/deezer/classes.h"
#include "hosts/deezer/deezer_host.h"
#include "hosts/kit/queue_vector.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace deezer {
namespace {

std::vector<Ref<>> items(const Queuer* q) {
  NSArray* array = ns_cast<NSArray>(q->tracks.get());
  return array ? array->items : std::vector<Ref<>>{};
}

// Stores a new play order; the track `current` (when there is one) stays current.
void store(Queuer* q, std::vector<Ref<>> tracks, id current) {
  q->tracks = NSArray::make(std::move(tracks));
  if (!current) return;
  auto now = static_cast<uint64_t>(hosts::queue::indexOfIdentical(items(q), current));
  q->current = now;  // kNoTrack (-1) when it is gone
}

id currentTrack(const Queuer* q) {
  std::vector<Ref<>> all = items(q);
  return q->current < all.size() ? all[q->current].get() : nil;
}

std::vector<Ref<>> arrayItems(id list) {
  NSArray* array = ns_cast<NSArray>(list);
  return array ? array->items : std::vector<Ref<>>{};
}

Ref<> tracks(Queuer* self, SEL) {
  return self->tracks ? self->tracks : Ref<>(NSArray::make());
}

void setTracks(Queuer* self, SEL, id list) {
  self->tracks = NSArray::make(arrayItems(list));
}

// The shuffle queuer's own setTracks:, which does not call the base class's:
// a hook on the base class does not see the shuffle queuer take its tracks.
void setShuffledTracks(Queuer* self, SEL, id list) {
  self->tracks = NSArray::make(arrayItems(list));
}

uint64_t currentTrackIndex(Queuer* self, SEL) {
  return self->current;
}

void setCurrentTrackIndex(Queuer* self, SEL, uint64_t index) {
  self->current = index;
}

void resetTrackIndex(Queuer* self, SEL) {
  self->current = items(self).empty() ? kNoTrack : 0;
}

void clearQueue(Queuer* self, SEL) {
  self->tracks = NSArray::make();
  self->current = kNoTrack;
}

void insertPlayables(Queuer* self, SEL, id list, uint64_t index) {
  std::vector<Ref<>> all = items(self);
  std::vector<Ref<>> added = arrayItems(list);
  if (index > all.size() || added.empty()) return;
  Ref<> current = currentTrack(self);
  all.insert(all.begin() + static_cast<long>(index), added.begin(), added.end());
  store(self, std::move(all), current);
}

void addPlayables(Queuer* self, SEL, id list) {
  std::vector<Ref<>> all = items(self);
  std::vector<Ref<>> added = arrayItems(list);
  all.insert(all.end(), added.begin(), added.end());
  store(self, std::move(all), nil);
}

void removePlayableAtIndex(Queuer* self, SEL, uint64_t index) {
  std::vector<Ref<>> all = items(self);
  if (index >= all.size()) return;
  Ref<> current = currentTrack(self);
  bool wasCurrent = index == self->current;
  all.erase(all.begin() + static_cast<long>(index));
  if (wasCurrent) {
    // The track that takes its place plays; after the last one, none.
    self->tracks = NSArray::make(std::move(all));
    if (self->current >= items(self).size()) self->current = kNoTrack;
    return;
  }
  store(self, std::move(all), current);
}

void movePlayable(Queuer* self, SEL, uint64_t from, uint64_t to) {
  std::vector<Ref<>> all = items(self);
  if (from >= all.size() || to >= all.size() || from == to) return;
  Ref<> current = currentTrack(self);
  Ref<> track = all[from];
  all.erase(all.begin() + static_cast<long>(from));
  all.insert(all.begin() + static_cast<long>(to), track);
  store(self, std::move(all), current);
}

// The order of `playables` that `ids` names (trackID strings); tracks it does
// not name follow in their own order.
std::vector<Ref<>> inOrder(const std::vector<Ref<>>& playables, id ids) {
  NSArray* order = ns_cast<NSArray>(ids);
  if (!order) return playables;
  std::vector<Ref<>> out;
  std::vector<bool> taken(playables.size(), false);
  for (id wanted : *order) {
    NSString* name = ns_cast<NSString>(wanted);
    if (!name) continue;
    for (size_t i = 0; i < playables.size(); ++i) {
      auto* t = static_cast<Track*>(playables[i].get());
      if (!taken[i] && foundation::isKindOf(t, trackClass()) && t->trackID->equals(name)) {
        out.push_back(playables[i]);
        taken[i] = true;
        break;
      }
    }
  }
  for (size_t i = 0; i < playables.size(); ++i) {
    if (!taken[i]) out.push_back(playables[i]);
  }
  return out;
}

void replacePlayables(Queuer* self, SEL, id list, id shuffledIDs, uint64_t index) {
  std::vector<Ref<>> playables = arrayItems(list);
  Ref<> current = index < playables.size() ? playables[index] : Ref<>();
  self->tracks = NSArray::make(inOrder(playables, shuffledIDs));
  self->current = current
                      ? static_cast<uint64_t>(hosts::queue::indexOfIdentical(items(self), current))
                      : kNoTrack;
}

void fetchMoreTracks(Queuer* self, SEL, uint64_t index) {
  self->fetchMore.push_back(index);
}

Ref<> sharedPlayerImp(Class, SEL) {
  return sharedPlayer();
}
Ref<> playerQueuer(AudioPlayer* self, SEL) {
  return self->queuer;
}
void setPlayerQueuer(AudioPlayer* self, SEL, id queuer) {
  self->queuer = queuer;
}

}  // namespace

Class queuerClass() {
  return objc::namedClass<"DZRPlaybackQueuer">();
}
Class shuffleQueuerClass() {
  return objc::namedClass<"DZRMyMusicShuffleQueuer">();
}
Class audioPlayerClass() {
  return objc::namedClass<"DZRAudioPlayer">();
}

AudioPlayer* sharedPlayer() {
  // Made once and never freed, as the app's singleton is.
  static AudioPlayer* shared = [] {
    Ref<> made = class_createInstance(audioPlayerClass(), 0);
    return static_cast<AudioPlayer*>(made.detach());
  }();
  return shared;
}

void registerQueuerClasses() {
  ClassBuilder("DZRPlaybackQueuer", "NSObject")
      .storage<Queuer>()
      .ivar("_tracks", &Queuer::tracks)
      .method<&tracks>("tracks", "@@:")
      .method<&setTracks>("setTracks:", "v@:@")
      .method<&currentTrackIndex>("currentTrackIndex", "Q@:")
      .method<&setCurrentTrackIndex>("setCurrentTrackIndex:", "v@:Q")
      .method<&resetTrackIndex>("resetTrackIndex", "v@:")
      .method<&clearQueue>("clearQueue", "v@:")
      .method<&addPlayables>("addPlayables:", "v@:@")
      .method<&insertPlayables>("insertPlayables:atIndex:", "v@:@Q")
      .method<&removePlayableAtIndex>("removePlayableAtIndex:", "v@:Q")
      .method<&movePlayable>("movePlayableAtIndex:toIndex:", "v@:QQ")
      .method<&replacePlayables>("replacePlayables:shuffledTracksIDs:currentTrackIndex:", "v@:@@Q")
      .method<&fetchMoreTracks>("fetchMoreTracksIfNeededAfterSelectTrackAtIndex:", "v@:Q")
      .build();
  // Inherits everything but setTracks:, which it overrides; the app tells the
  // two apart by class.
  ClassBuilder("DZRMyMusicShuffleQueuer", queuerClass())
      .method<&setShuffledTracks>("setTracks:", "v@:@")
      .build();
  ClassBuilder("DZRAudioPlayer", "NSObject")
      .storage<AudioPlayer>()
      .classMethod<&sharedPlayerImp>("sharedPlayer", "@@:")
      .method<&playerQueuer>("queuer", "@@:")
      .method<&setPlayerQueuer>("setQueuer:", "v@:@")
      .build();
}

}  // namespace deezer
