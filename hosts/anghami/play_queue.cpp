// ANGPlayQueue and PlayQueueSingleton: the Anghami app's queue of songs.
//
// The queue keeps its own order and current index. Whenever an edit moves the
// current song to another index, or makes another song current, it tells
// itself through setCurrentIndex:userAction:report: (as a user's tap does),
// so everything that listens to that method hears of the change.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/anghami/anghami_host.h"
#include "hosts/anghami/classes.h"
#include "hosts/kit/queue_vector.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace anghami {
namespace {

NSInteger count(const PlayQueue* q) {
  return hosts::queue::count(q->songs);
}

id songAt(const PlayQueue* q, NSInteger i) {
  return hosts::queue::at(q->songs, i);
}

NSInteger indexOfIdentical(const PlayQueue* q, id song) {
  return hosts::queue::indexOfIdentical(q->songs, song);
}

// After an edit: tells the queue where its current song now is. `before` is the
// song that was current and `oldIndex` its index then.
void currentSongMoved(PlayQueue* q, id before, NSInteger oldIndex) {
  if (!before) return;
  NSInteger now = indexOfIdentical(q, before);
  if (now >= 0) {
    if (now != oldIndex) msgSend<BOOL>(q, "setCurrentIndex:userAction:report:"_sel, now, NO, NO);
    return;
  }
  // The current song was removed: the one that took its place plays, or, at the
  // end of the queue, playback stops.
  NSInteger next = oldIndex < count(q) ? oldIndex : -1;
  msgSend<BOOL>(q, "setCurrentIndex:userAction:report:"_sel, next, NO, NO);
}

// The seed of the queue's shuffle (the same queue always shuffles the same way).
constexpr uint64_t kShuffleSeed = 0x9E3779B97F4A7C15ull;

Ref<> songs(PlayQueue* self, SEL) {
  return NSArray::make(self->songs);
}
NSInteger currentIndex(PlayQueue* self, SEL) {
  return self->current;
}
Ref<> currentSong(PlayQueue* self, SEL) {
  return songAt(self, self->current);
}
Ref<> nextSong(PlayQueue* self, SEL) {
  return songAt(self, self->current + 1);
}
BOOL isShuffled(PlayQueue* self, SEL) {
  return self->shuffled;
}

BOOL setCurrentIndex(PlayQueue* self, SEL, NSInteger index, BOOL userAction, BOOL report) {
  if (index < -1 || index >= count(self)) return NO;
  self->current = index;
  return YES;
}

void setIsShuffled(PlayQueue* self, SEL, BOOL shuffled, BOOL keepSameSong) {
  Ref<> current = songAt(self, self->current);
  bool startedShuffle = false;
  if (shuffled && !self->shuffled) {
    self->orderBeforeShuffle = self->songs;
    // With keepSameSong the current song goes first and keeps playing.
    hosts::queue::shuffle(self->songs, keepSameSong && current ? self->current : -1, kShuffleSeed);
    self->shuffled = true;
    startedShuffle = true;
  } else if (!shuffled && self->shuffled) {
    // The order from before, less the songs removed since, then the songs added since.
    self->songs = hosts::queue::unshuffled(self->orderBeforeShuffle, self->songs);
    self->orderBeforeShuffle.clear();
    self->shuffled = false;
  }
  // Without keepSameSong a new shuffle starts from its first song.
  if (current)
    self->current = startedShuffle && !keepSameSong ? 0 : indexOfIdentical(self, current);
}

void insertSongs(PlayQueue* self, SEL, id list, NSInteger index) {
  NSArray* array = ns_cast<NSArray>(list);
  if (!array || index < 0 || index > count(self)) return;
  Ref<> current = songAt(self, self->current);
  NSInteger oldIndex = self->current;
  self->songs.insert(self->songs.begin() + index, array->items.begin(), array->items.end());
  currentSongMoved(self, current, oldIndex);
}

void addSongs(PlayQueue* self, SEL, id list) {
  msgSend<void>(self, "insertSongs:atIndex:"_sel, list, count(self));
}

void moveSong(PlayQueue* self, SEL, NSInteger from, NSInteger to) {
  if (!hosts::queue::isMove(self->songs, from, to)) return;
  Ref<> current = songAt(self, self->current);
  NSInteger oldIndex = self->current;
  Ref<> song = self->songs[static_cast<size_t>(from)];
  self->songs.erase(self->songs.begin() + from);
  self->songs.insert(self->songs.begin() + to, song);
  currentSongMoved(self, current, oldIndex);
}

void removeSongAtIndex(PlayQueue* self, SEL, NSInteger index) {
  if (!hosts::queue::isIndex(self->songs, index)) return;
  Ref<> current = songAt(self, self->current);
  NSInteger oldIndex = self->current;
  self->songs.erase(self->songs.begin() + index);
  currentSongMoved(self, current, oldIndex);
}

void removeSong(PlayQueue* self, SEL, id song) {
  if (!song) return;
  auto equal = [&](NSInteger i) {
    return msgSend<BOOL>(self->songs[static_cast<size_t>(i)], "isEqual:"_sel, song);
  };
  NSInteger found = -1;
  for (NSInteger i = self->current + 1; i < count(self) && found < 0; ++i) {
    if (equal(i)) found = i;
  }
  for (NSInteger i = 0; i < count(self) && found < 0; ++i) {
    if (equal(i)) found = i;
  }
  if (found >= 0) msgSend<void>(self, "removeSongAtIndex:"_sel, found);
}

Ref<>* currentQueueSlot() {
  // Never destroyed: the queue may be messaged until the process ends.
  static Ref<>* slot = new Ref<>();
  return slot;
}
std::mutex& currentQueueLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

Ref<> singletonCurrentPlayQueue(Class, SEL) {
  std::lock_guard<std::mutex> hold(currentQueueLock());
  return *currentQueueSlot();
}
void singletonSetCurrentPlayQueue(Class, SEL, id queue) {
  setCurrentPlayQueue(queue);
}
void singletonRemoveSong(Class self, SEL, id song) {
  Ref<> queue = msgSend<Ref<>>(self, "currentPlayQueue"_sel);
  msgSend<void>(queue, "removeSong:"_sel, song);
}

}  // namespace

Class playQueueClass() {
  return objc::namedClass<"ANGPlayQueue">();
}
Class playQueueSingletonClass() {
  return objc::namedClass<"PlayQueueSingleton">();
}

id currentPlayQueue() {
  std::lock_guard<std::mutex> hold(currentQueueLock());
  return currentQueueSlot()->get();
}

void setCurrentPlayQueue(id queue) {
  Ref<> old;
  {
    std::lock_guard<std::mutex> hold(currentQueueLock());
    old = std::exchange(*currentQueueSlot(), Ref<>(queue));
  }
}

void registerPlayQueueClasses() {
  ClassBuilder("ANGPlayQueue", "NSObject")
      .storage<PlayQueue>()
      .method<&songs>("songs", "@@:")
      .method<&currentIndex>("currentIndex", "q@:")
      .method<&currentSong>("currentSong", "@@:")
      .method<&nextSong>("nextSong", "@@:")
      .method<&isShuffled>("isShuffled", "B@:")
      .method<&setCurrentIndex>("setCurrentIndex:userAction:report:", "B@:qBB")
      .method<&setIsShuffled>("setIsShuffled:keepSameSong:", "v@:BB")
      .method<&addSongs>("addSongs:", "v@:@")
      .method<&insertSongs>("insertSongs:atIndex:", "v@:@q")
      .method<&moveSong>("moveSongAtIndex:toIndex:", "v@:qq")
      .method<&removeSongAtIndex>("removeSongAtIndex:", "v@:q")
      .method<&removeSong>("removeSong:", "v@:@")
      .build();
  ClassBuilder("PlayQueueSingleton", "NSObject")
      .classMethod<&singletonCurrentPlayQueue>("currentPlayQueue", "@@:")
      .classMethod<&singletonSetCurrentPlayQueue>("setCurrentPlayQueue:", "v@:@")
      .classMethod<&singletonRemoveSong>("removeSongFromQueue:", "v@:@")
      .build();
}

}  // namespace anghami
