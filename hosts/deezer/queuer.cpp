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
#include "hosts/kit/getter.h"
#include "hosts/kit/play_order.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace deezer {
namespace {

// The vector is a copy, so an edit works on its own list and an array already handed out by tracks
// stays as it was. A missing or non-array _tracks counts as an empty queue.
std::vector<Ref<>> items(const Queuer* q) {
  NSArray* array = ns_cast<NSArray>(q->tracks.get());
  return array ? array->items : std::vector<Ref<>>{};
}

// Runs an edit on the tracks as a play order and stores the new array in
// _tracks; a current track stays current wherever it goes, and when it goes
// the one that takes its place is current (none past the end). An index that
// names no track is left as it is.
template <class Edit>
void edit(Queuer* q, Edit change) {
  hosts::PlayOrder order(items(q));
  bool current = q->current < static_cast<uint64_t>(order.count());
  if (current) order.play(static_cast<NSInteger>(q->current));
  change(order);
  q->tracks = NSArray::make(order.items());
  if (current) q->current = order.current() < 0 ? kNoTrack : static_cast<uint64_t>(order.current());
}

// Anything that is not an array counts as an empty list, so setTracks: with such an argument
// empties the queue and addPlayables: adds nothing.
std::vector<Ref<>> arrayItems(id list) {
  NSArray* array = ns_cast<NSArray>(list);
  return array ? array->items : std::vector<Ref<>>{};
}

// A queuer that has no array yet answers with an empty one, not nil, and does not store it.
Ref<> tracks(Queuer* self, SEL) {
  return self->tracks ? self->tracks : Ref<>(NSArray::make());
}

// Only the list changes; the current index keeps its number and may now name another track or
// none.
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

// The index is stored unchecked; currentTrack does the range test when it is read.
void setCurrentTrackIndex(Queuer* self, SEL, uint64_t index) {
  self->current = index;
}

// An empty queue has no first track, so the index becomes kNoTrack there and not 0.
void resetTrackIndex(Queuer* self, SEL) {
  self->current = items(self).empty() ? kNoTrack : 0;
}

void clearQueue(Queuer* self, SEL) {
  self->tracks = NSArray::make();
  self->current = kNoTrack;
}

void insertPlayables(Queuer* self, SEL, id list, uint64_t index) {
  std::vector<Ref<>> added = arrayItems(list);
  if (index > items(self).size() || added.empty()) return;
  edit(self, [&](hosts::PlayOrder& o) { o.insert(static_cast<NSInteger>(index), added); });
}

void addPlayables(Queuer* self, SEL, id list) {
  std::vector<Ref<>> added = arrayItems(list);
  edit(self, [&](hosts::PlayOrder& o) { o.append(added); });
}

void removePlayableAtIndex(Queuer* self, SEL, uint64_t index) {
  if (index >= items(self).size()) return;
  edit(self, [&](hosts::PlayOrder& o) { o.remove(static_cast<NSInteger>(index)); });
}

void movePlayable(Queuer* self, SEL, uint64_t from, uint64_t to) {
  size_t n = items(self).size();
  if (from >= n || to >= n || from == to) return;
  edit(self, [&](hosts::PlayOrder& o) {
    o.move(static_cast<NSInteger>(from), static_cast<NSInteger>(to));
  });
}

// The order of `playables` that `ids` names (trackID strings); tracks it does
// not name follow in their own order.
std::vector<Ref<>> inOrder(const std::vector<Ref<>>& playables, id ids) {
  NSArray* order = ns_cast<NSArray>(ids);
  // Without an array of ids the given order stands.
  if (!order) return playables;
  std::vector<Ref<>> out;
  // Marks the playables already placed, so that an id listed twice takes two tracks with that id,
  // not the same one twice.
  std::vector<bool> taken(playables.size(), false);
  for (id wanted : *order) {
    NSString* name = ns_cast<NSString>(wanted);
    if (!name) continue;
    for (size_t i = 0; i < playables.size(); ++i) {
      auto* t = static_cast<Track*>(playables[i].get());
      // The class test must come before trackID is read, because the cast above checks nothing and
      // the list may hold other objects.
      if (!taken[i] && foundation::isKindOf(t, trackClass()) && t->trackID->equals(name)) {
        out.push_back(playables[i]);
        taken[i] = true;
        break;
      }
    }
  }
  // Tracks left over are appended, so none is lost: for ids a, b, c and the order [c, a, x] the
  // result is c, a, b.
  for (size_t i = 0; i < playables.size(); ++i) {
    if (!taken[i]) out.push_back(playables[i]);
  }
  return out;
}

void replacePlayables(Queuer* self, SEL, id list, id shuffledIDs, uint64_t index) {
  std::vector<Ref<>> playables = arrayItems(list);
  hosts::PlayOrder order(inOrder(playables, shuffledIDs));
  NSInteger at = index < playables.size() ? order.indexOfIdentical(playables[index]) : -1;
  self->tracks = NSArray::make(order.items());
  self->current = at >= 0 ? static_cast<uint64_t>(at) : kNoTrack;
}

// Only records the index asked for; the queue itself does not grow here.
void fetchMoreTracks(Queuer* self, SEL, uint64_t index) {
  self->fetchMore.push_back(index);
}

Ref<> sharedPlayerImp(Class, SEL) {
  return sharedPlayer();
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

// The class must be registered before the first call, since the object is made from it then and
// kept for good. The static's initialiser runs once even when several threads arrive together.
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
      .method<&hosts::getter<&AudioPlayer::queuer>>("queuer", "@@:")
      .method<&setPlayerQueuer>("setQueuer:", "v@:@")
      .build();
}

}  // namespace deezer
