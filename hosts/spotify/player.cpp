// SPTPlayerImpl: the Spotify app's player. It keeps the context (the tracks of
// what is playing, in play order), the "add to queue" tracks and the current
// position; after every change it makes a new SPTPlayerState and tells each
// observer with player:stateDidChange:fromState:.
#include <algorithm>
#include <cstdint>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/spotify/classes.h"
#include "hosts/spotify/spotify_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace spotify {
namespace {

Ref<> makeState(const Player* p) {
  Ref<PlayerState> s = ref_cast<PlayerState>(class_createInstance(playerStateClass(), 0));
  const hosts::PlayOrder::Items& context = p->context.items();
  auto next = context.begin() + (p->context.current() + 1);
  s->track = p->context.currentItem();
  std::vector<Ref<>> future = p->queued;
  future.insert(future.end(), next, context.end());
  s->future = NSArray::make(std::move(future));
  s->queued = NSArray::make(p->queued);
  s->past = NSArray::make(std::vector<Ref<>>(
      context.begin(), context.begin() + std::max<NSInteger>(p->context.current(), 0)));
  s->shuffling = p->context.shuffled();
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
  if (!self->context.isIndex(index)) return;
  self->context.play(index);
  stateChanged(self);
}

void skipToNextTrack(Player* self, SEL) {
  NSInteger next = self->context.current() + 1;
  if (!self->queued.empty()) {
    // A queued track plays next: it joins the context right after the current one.
    self->context.insert(next, self->queued.front());
    self->queued.erase(self->queued.begin());
  } else if (!self->context.isIndex(next)) {
    return;
  }
  self->context.play(next);
  stateChanged(self);
}

void skipToPreviousTrack(Player* self, SEL) {
  if (self->context.current() <= 0) return;
  self->context.play(self->context.current() - 1);
  stateChanged(self);
}

// The current track goes first and keeps playing; asking for the state the
// context is in changes nothing but still publishes a state.
void setShufflingContext(Player* self, SEL, BOOL on) {
  self->context.shuffle(on, kShuffleSeed);
  stateChanged(self);
}

void insertTracks(Player* self, SEL, id list, NSInteger index) {
  NSArray* tracks = ns_cast<NSArray>(list);
  if (tracks && self->context.tryInsert(index, tracks->items)) stateChanged(self);
}

void addTracks(Player* self, SEL, id list) {
  msgSend<void>(self, "insertTracks:atIndex:"_sel, list, self->context.count());
}

void moveTrack(Player* self, SEL, NSInteger from, NSInteger to) {
  if (self->context.tryMove(from, to)) stateChanged(self);
}

void removeTrackAtIndex(Player* self, SEL, NSInteger index) {
  if (self->context.tryRemove(index)) stateChanged(self);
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
    const hosts::PlayOrder::Items& context = self->context.items();
    auto c = std::find_if(context.begin() + (self->context.current() + 1), context.end(), equal);
    if (c != context.end()) {
      self->context.remove(c - context.begin());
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
