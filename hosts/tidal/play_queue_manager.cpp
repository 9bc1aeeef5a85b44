// _TtC4WiMP16PlayQueueManager: the TIDAL app's play queue.
//
// Every change of the queue or of the current position ends with the
// manager's own playQueueDidChange, once, which is where the app refreshes
// what shows the queue.
#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/queue_vector.h"
#include "hosts/kit/shared_object.h"
#include "hosts/tidal/classes.h"
#include "hosts/tidal/tidal_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace tidal {
namespace {

namespace q = hosts::queue;

// The seed of the queue's shuffle (the same queue always shuffles the same way).
constexpr uint64_t kShuffleSeed = 0x71DA1ull;

// Keeps the queue as a vector with the index of the current item, and reports each accepted change
// with one playQueueDidChange message. Insert, move, remove and shuffle first hold the current
// item, then change the vector, let follow set the item's new index, and notify last. addItems,
// playNext and playPrevious only forward by message, so the method they reach does the checking
// and the single notification, and a hook on that method sees these calls too.
void changed(PlayQueueManager* self) {
  msgSend<void>(self, "playQueueDidChange"_sel);
}

// After an edit: the current item, `before`, stays current wherever it went.
void follow(PlayQueueManager* self, id before, NSInteger oldPosition) {
  self->position = q::followCurrent(self->items, before, oldPosition);
}

Ref<> items(PlayQueueManager* self, SEL) {
  return NSArray::make(self->items);
}
NSInteger currentPosition(PlayQueueManager* self, SEL) {
  return self->position;
}
// Before the first play the position is -1, so this looks at index 0, the first item.
Ref<> nextItem(PlayQueueManager* self, SEL) {
  return q::at(self->items, self->position + 1);
}

void insertItems(PlayQueueManager* self, SEL, id list, NSInteger index) {
  NSArray* array = ns_cast<NSArray>(list);
  // An index equal to the count is allowed and appends. A list that is empty or no array, or an
  // index out of range, changes nothing and sends no notification.
  if (!array || array->items.empty() || index < 0 || index > q::count(self->items)) return;
  // Held before the insert, which shifts the indexes. With position 1, two items inserted at index
  // 0 bring the current item to index 3.
  Ref<> current = q::at(self->items, self->position);
  self->items.insert(self->items.begin() + index, array->items.begin(), array->items.end());
  follow(self, current, self->position);
  changed(self);
}

void addItems(PlayQueueManager* self, SEL, id list) {
  msgSend<void>(self, "insertItems:atIndex:"_sel, list, q::count(self->items));
}

// Playing the index that is already current still notifies, since the old position is not
// compared.
void playItemAtIndex(PlayQueueManager* self, SEL, NSInteger index) {
  if (!q::isIndex(self->items, index)) return;
  self->position = index;
  changed(self);
}

// On the last item this asks for an index equal to the count, which playItemAtIndex: ignores, so
// the position stays.
void playNext(PlayQueueManager* self, SEL) {
  msgSend<void>(self, "playItemAtIndex:"_sel, self->position + 1);
}
void playPrevious(PlayQueueManager* self, SEL) {
  msgSend<void>(self, "playItemAtIndex:"_sel, self->position - 1);
}

void moveItem(PlayQueueManager* self, SEL, NSInteger from, NSInteger to) {
  if (!q::isMove(self->items, from, to)) return;
  Ref<> current = q::at(self->items, self->position);
  // A reference of its own, because the erase below drops the one in the vector.
  Ref<> item = self->items[static_cast<size_t>(from)];
  self->items.erase(self->items.begin() + from);
  // The target index counts in the queue after the removal: moving 0 to 2 in A B C D leaves B C D,
  // then gives B C A D.
  self->items.insert(self->items.begin() + to, item);
  follow(self, current, self->position);
  changed(self);
}

void removeItemAtIndex(PlayQueueManager* self, SEL, NSInteger index) {
  if (!q::isIndex(self->items, index)) return;
  // Keeps the current item alive through the erase, even when it is the one being removed, so that
  // follow can still compare it.
  Ref<> current = q::at(self->items, self->position);
  self->items.erase(self->items.begin() + index);
  follow(self, current, self->position);
  changed(self);
}

void setShuffle(PlayQueueManager* self, SEL, BOOL on) {
  // Setting the state it already has neither reorders the queue nor notifies.
  if (bool(on) == self->shuffled) return;
  Ref<> current = q::at(self->items, self->position);
  q::setShuffled(self->items, self->orderBeforeShuffle, on, self->position, kShuffleSeed);
  self->shuffled = on;
  follow(self, current, self->position);
  changed(self);
}

// Only counts. A hook that does not call through to this body leaves the count as it was.
void playQueueDidChange(PlayQueueManager* self, SEL) {
  ++self->changes;
}

hosts::SharedObject gShared;

Ref<> sharedInstance(Class, SEL) {
  return gShared.get();
}

}  // namespace

Class managerClass() {
  return objc::namedClass<"_TtC4WiMP16PlayQueueManager">();
}

void setSharedManager(id manager) {
  gShared.set(manager);
}

void clearSharedManager(id manager) {
  gShared.clearIf(manager);
}

void registerManagerClass() {
  ClassBuilder("_TtC4WiMP16PlayQueueManager", "NSObject")
      .storage<PlayQueueManager>()
      .classMethod<&sharedInstance>("sharedInstance", "@@:")
      .method<&items>("items", "@@:")
      .method<&currentPosition>("currentPosition", "q@:")
      .method<&nextItem>("nextItem", "@@:")
      .method<&addItems>("addItems:", "v@:@")
      .method<&insertItems>("insertItems:atIndex:", "v@:@q")
      .method<&playItemAtIndex>("playItemAtIndex:", "v@:q")
      .method<&playNext>("playNext", "v@:")
      .method<&playPrevious>("playPrevious", "v@:")
      .method<&moveItem>("moveItemAtIndex:toIndex:", "v@:qq")
      .method<&removeItemAtIndex>("removeItemAtIndex:", "v@:q")
      .method<&setShuffle>("setShuffle:", "v@:B")
      .method<&playQueueDidChange>("playQueueDidChange", "v@:")
      .build();
}

}  // namespace tidal
