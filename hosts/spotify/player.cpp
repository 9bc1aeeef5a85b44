// SPTPlayerImpl: the Spotify app's player. It keeps the context (the tracks of
// what is playing, in play order), the "add to queue" tracks and the current
// position; after every change it makes a new SPTPlayerState and tells each
// observer with player:stateDidChange:fromState:.
#include <algorithm>
#include <cstdint>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/queue_vector.h"
#include "hosts/spotify/classes.h"
#include "hosts/spotify/spotify_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace spotify {
namespace {

long count(const Player* p) {
  return hosts::queue::count(p->context);
}

id at(const Player* p, long i) {
  return hosts::queue::at(p->context, i);
}

long indexOfIdentical(const Player* p, id track) {
  return hosts::queue::indexOfIdentical(p->context, track);
}

Ref<> makeState(const Player* p) {
  Ref<PlayerState> s = ref_cast<PlayerState>(class_createInstance(playerStateClass(), 0));
  s->track = at(p, p->current);
  std::vector<Ref<>> future = p->queued;
  for (long i = p->current + 1; i < count(p); ++i)
    future.push_back(p->context[static_cast<size_t>(i)]);
  s->future = NSArray::make(std::move(future));
  s->queued = NSArray::make(p->queued);
  s->past = NSArray::make(
      std::vector<Ref<>>(p->context.begin(), p->context.begin() + std::max<long>(p->current, 0)));
  s->shuffling = p->shuffled;
  return s;
}

// Publishes the player's new state to every observer still alive.
void stateChanged(Player* p) {
  Ref<> old = p->state;
  p->state = makeState(p);
  Ref<> now = p->state;
  std::vector<Ref<>> live;
  for (const Weak<>& w : p->observers) {
    if (Ref<> o = w.lock()) live.push_back(std::move(o));
  }
  for (const Ref<>& o : live) {
    msgSend<void>(o, "player:stateDidChange:fromState:"_sel, static_cast<id>(p), now, old);
  }
}

// Keeps the current track current across an edit of the context; when the
// current track itself went, the one that took its place plays (or, at the
// end, playback stops).
void keepCurrent(Player* p, id before, long oldIndex) {
  if (!before) return;
  long now = indexOfIdentical(p, before);
  p->current = now >= 0 ? now : (oldIndex < count(p) ? oldIndex : -1);
}

// The seed of the context's shuffle (the same context always shuffles the same way).
constexpr uint64_t kShuffleSeed = 0xD1B54A32D192ED03ull;

Ref<> state(Player* self, SEL) {
  return self->state;
}

void addPlayerObserver(Player* self, SEL, id observer) {
  if (!observer) return;
  for (const Weak<>& w : self->observers) {
    if (w.lock().get() == observer) return;
  }
  // Observers that are gone make room.
  std::erase_if(self->observers, [](const Weak<>& w) { return !w.lock(); });
  self->observers.emplace_back(observer);
}

void removePlayerObserver(Player* self, SEL, id observer) {
  std::erase_if(self->observers, [&](const Weak<>& w) {
    Ref<> o = w.lock();
    return !o || o.get() == observer;
  });
}

void playTrackAtIndex(Player* self, SEL, NSInteger index) {
  if (!hosts::queue::isIndex(self->context, index)) return;
  self->current = index;
  stateChanged(self);
}

void skipToNextTrack(Player* self, SEL) {
  if (!self->queued.empty()) {
    // A queued track plays next: it joins the context right after the current one.
    Ref<> track = self->queued.front();
    self->queued.erase(self->queued.begin());
    self->context.insert(self->context.begin() + (self->current + 1), track);
  } else if (self->current + 1 >= count(self)) {
    return;
  }
  self->current += 1;
  stateChanged(self);
}

void skipToPreviousTrack(Player* self, SEL) {
  if (self->current <= 0) return;
  self->current -= 1;
  stateChanged(self);
}

void setShufflingContext(Player* self, SEL, BOOL on) {
  Ref<> current = at(self, self->current);
  if (on && !self->shuffled) {
    self->orderBeforeShuffle = self->context;
    // The current track goes first and keeps playing.
    hosts::queue::shuffle(self->context, current ? self->current : -1, kShuffleSeed);
    self->shuffled = true;
  } else if (!on && self->shuffled) {
    self->context = hosts::queue::unshuffled(self->orderBeforeShuffle, self->context);
    self->orderBeforeShuffle.clear();
    self->shuffled = false;
  }
  if (current) self->current = indexOfIdentical(self, current);
  stateChanged(self);
}

void insertTracks(Player* self, SEL, id list, NSInteger index) {
  NSArray* tracks = ns_cast<NSArray>(list);
  if (!tracks || index < 0 || index > count(self)) return;
  Ref<> current = at(self, self->current);
  long oldIndex = self->current;
  self->context.insert(self->context.begin() + index, tracks->items.begin(), tracks->items.end());
  keepCurrent(self, current, oldIndex);
  stateChanged(self);
}

void addTracks(Player* self, SEL, id list) {
  msgSend<void>(self, "insertTracks:atIndex:"_sel, list, NSInteger{count(self)});
}

void moveTrack(Player* self, SEL, NSInteger from, NSInteger to) {
  if (!hosts::queue::isMove(self->context, from, to)) return;
  Ref<> current = at(self, self->current);
  long oldIndex = self->current;
  Ref<> track = self->context[static_cast<size_t>(from)];
  self->context.erase(self->context.begin() + from);
  self->context.insert(self->context.begin() + to, track);
  keepCurrent(self, current, oldIndex);
  stateChanged(self);
}

void removeTrackAtIndex(Player* self, SEL, NSInteger index) {
  if (!hosts::queue::isIndex(self->context, index)) return;
  Ref<> current = at(self, self->current);
  long oldIndex = self->current;
  self->context.erase(self->context.begin() + index);
  keepCurrent(self, current, oldIndex);
  stateChanged(self);
}

void queueTracks(Player* self, SEL, id list) {
  NSArray* tracks = ns_cast<NSArray>(list);
  if (!tracks) return;
  self->queued.insert(self->queued.end(), tracks->items.begin(), tracks->items.end());
  stateChanged(self);
}

BOOL removeTracks(Player* self, SEL, id set) {
  Ref<> members = msgSend<Ref<>>(set, "allObjects"_sel);
  NSArray* list = ns_cast<NSArray>(members);
  if (!list) return NO;
  bool removed = false;
  for (id track : *list) {
    auto equal = [&](const Ref<>& t) { return msgSend<BOOL>(t, "isEqual:"_sel, track); };
    auto q = std::find_if(self->queued.begin(), self->queued.end(), equal);
    if (q != self->queued.end()) {
      self->queued.erase(q);
      removed = true;
      continue;
    }
    auto c = std::find_if(self->context.begin() + (self->current + 1), self->context.end(), equal);
    if (c != self->context.end()) {
      self->context.erase(c);
      removed = true;
    }
  }
  if (removed) stateChanged(self);
  return removed;
}

}  // namespace

Class playerClass() {
  return objc::namedClass<"SPTPlayerImpl">();
}

void registerPlayerClasses() {
  ClassBuilder("SPTPlayerImpl", "NSObject")
      .storage<Player>()
      .method<&state>("state", "@@:")
      .method<&addPlayerObserver>("addPlayerObserver:", "v@:@")
      .method<&removePlayerObserver>("removePlayerObserver:", "v@:@")
      .method<&playTrackAtIndex>("playTrackAtIndex:", "v@:q")
      .method<&skipToNextTrack>("skipToNextTrack", "v@:")
      .method<&skipToPreviousTrack>("skipToPreviousTrack", "v@:")
      .method<&setShufflingContext>("setShufflingContext:", "v@:B")
      .method<&addTracks>("addTracks:", "v@:@")
      .method<&insertTracks>("insertTracks:atIndex:", "v@:@q")
      .method<&moveTrack>("moveTrackAtIndex:toIndex:", "v@:qq")
      .method<&removeTrackAtIndex>("removeTrackAtIndex:", "v@:q")
      .method<&queueTracks>("queueTracks:", "v@:@")
      .method<&removeTracks>("removeTracks:", "B@:@")
      .build();
}

// The first state, before anything plays (called once the player is made).
void initialState(id player) {
  auto* p = static_cast<Player*>(player);
  p->state = makeState(p);
}

}  // namespace spotify
