// ANGPlayQueue and PlayQueueSingleton: the Anghami app's queue of songs.
//
// The queue keeps its own order and current index. Whenever an edit moves the
// current song to another index, or makes another song current, it tells
// itself through setCurrentIndex:userAction:report: (as a user's tap does),
// so everything that listens to that method hears of the change.
#include <cstdint>
#include <mutex>
#include <utility>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/anghami/anghami_host.h"
#include "hosts/anghami/classes.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace anghami {
namespace {

// After an edit: tells the queue where its current song now is, when it
// moved or another song became current.
void currentSongMoved(PlayQueue* q, const hosts::PlayOrder::Change& change) {
  if (change.moved())
    msgSend<BOOL>(q, "setCurrentIndex:userAction:report:"_sel, change.after, NO, NO);
}

// The seed of the queue's shuffle (the same queue always shuffles the same way).
constexpr uint64_t kShuffleSeed = 0x9E3779B97F4A7C15ull;

Ref<> songs(PlayQueue* self, SEL) {
  return NSArray::make(self->songs.items());
}
NSInteger currentIndex(PlayQueue* self, SEL) {
  return self->songs.current();
}
Ref<> currentSong(PlayQueue* self, SEL) {
  return self->songs.currentItem();
}
Ref<> nextSong(PlayQueue* self, SEL) {
  return self->songs.itemAt(self->songs.current() + 1);
}
BOOL isShuffled(PlayQueue* self, SEL) {
  return self->songs.shuffled();
}

BOOL setCurrentIndex(PlayQueue* self, SEL, NSInteger index, BOOL userAction, BOOL report) {
  if (index < -1 || index >= self->songs.count()) return NO;
  if (index < 0) {
    self->songs.stop();
  } else {
    self->songs.play(index);
  }
  return YES;
}

void setIsShuffled(PlayQueue* self, SEL, BOOL shuffled, BOOL keepSameSong) {
  // With keepSameSong the current song goes first and keeps playing; without
  // it a new shuffle starts from its first song.
  self->songs.shuffle(shuffled, kShuffleSeed,
                      keepSameSong ? hosts::PlayOrder::ShuffleStart::kCurrentFirst
                                   : hosts::PlayOrder::ShuffleStart::kFromTheTop);
}

void insertSongs(PlayQueue* self, SEL, id list, NSInteger index) {
  NSArray* array = ns_cast<NSArray>(list);
  if (!array) return;
  currentSongMoved(self, self->songs.insert(index, array->items));
}

void addSongs(PlayQueue* self, SEL, id list) {
  msgSend<void>(self, "insertSongs:atIndex:"_sel, list, self->songs.count());
}

void moveSong(PlayQueue* self, SEL, NSInteger from, NSInteger to) {
  currentSongMoved(self, self->songs.move(from, to));
}

void removeSongAtIndex(PlayQueue* self, SEL, NSInteger index) {
  currentSongMoved(self, self->songs.remove(index));
}

void removeSong(PlayQueue* self, SEL, id song) {
  if (!song) return;
  const hosts::PlayOrder& order = self->songs;
  auto equal = [&](NSInteger i) { return msgSend<BOOL>(order.at(i), "isEqual:"_sel, song); };
  NSInteger found = -1;
  for (NSInteger i = order.current() + 1; i < order.count() && found < 0; ++i) {
    if (equal(i)) found = i;
  }
  for (NSInteger i = 0; i < order.count() && found < 0; ++i) {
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
