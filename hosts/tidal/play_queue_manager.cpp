// _TtC4WiMP16PlayQueueManager: the TIDAL app's play queue.
//
// Every change of the queue or of the current position ends with the
// manager's own playQueueDidChange, once, which is where the app refreshes
// what shows the queue.
#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/shared_object.h"
#include "hosts/tidal/classes.h"
#include "hosts/tidal/tidal_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace tidal {
namespace {

// The seed of the queue's shuffle (the same queue always shuffles the same way).
constexpr uint64_t kShuffleSeed = 0x71DA1ull;

// Sent as a message rather than called directly, so a hook on playQueueDidChange sees each change.
// Callers edit the queue first, so whoever handles it reads the new state.
void changed(PlayQueueManager* self) {
  msgSend<void>(self, "playQueueDidChange"_sel);
}

Ref<> items(PlayQueueManager* self, SEL) {
  return NSArray::make(self->items.items());
}
NSInteger currentPosition(PlayQueueManager* self, SEL) {
  return self->items.current();
}
Ref<> nextItem(PlayQueueManager* self, SEL) {
  // Before the first play the position is -1, so this asks for index 0, the first entry.
  Ref<> next = self->items.itemAt(self->items.current() + 1);
  return self->freshNextItems ? copyItem(next) : next;
}

void insertItems(PlayQueueManager* self, SEL, id list, NSInteger index) {
  NSArray* array = ns_cast<NSArray>(list);
  // Nothing to insert means no playQueueDidChange, and the index is not looked at either.
  if (!array || array->items.empty()) return;
  self->items.insert(index, array->items);
  changed(self);
}

// Leaves the notification to insertItems:atIndex:; calling changed() here as well would count one
// append twice. With three entries the new ones go in at index 3.
void addItems(PlayQueueManager* self, SEL, id list) {
  msgSend<void>(self, "insertItems:atIndex:"_sel, list, self->items.count());
}

// Notifies even when the index is already the current one. An index outside the queue raises
// before changed() is reached, so a failed play is not counted.
void playItemAtIndex(PlayQueueManager* self, SEL, NSInteger index) {
  self->items.play(index);
  changed(self);
}

// Goes through playItemAtIndex:, which checks the index and notifies. On the last of three entries
// it asks for index 3 and raises; before the first play it starts entry 0.
void playNext(PlayQueueManager* self, SEL) {
  msgSend<void>(self, "playItemAtIndex:"_sel, self->items.current() + 1);
}
// From entry 0 this asks for index -1, which lies outside the queue and raises instead of
// restarting the entry.
void playPrevious(PlayQueueManager* self, SEL) {
  msgSend<void>(self, "playItemAtIndex:"_sel, self->items.current() - 1);
}

void moveItem(PlayQueueManager* self, SEL, NSInteger from, NSInteger to) {
  self->items.move(from, to);
  // Moving an entry onto its own place leaves the queue as it was, so it is not reported as a
  // change.
  if (from != to) changed(self);
}

void removeItemAtIndex(PlayQueueManager* self, SEL, NSInteger index) {
  self->items.remove(index);
  changed(self);
}

void setShuffle(PlayQueueManager* self, SEL, BOOL on) {
  // Setting the state it already has neither reorders the queue nor notifies.
  if (bool(on) == self->items.shuffled()) return;
  self->items.shuffle(on, kShuffleSeed);
  changed(self);
}

// The count is what TidalHost::queueChanges reads; the queue itself is not touched here.
void playQueueDidChange(PlayQueueManager* self, SEL) {
  ++self->changes;
}

// Filled by TidalHost::launch and cleared by the host's destructor. With two hosts, the one
// launched last is the one sharedInstance gives.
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
  // alloc and init are not defined here; launch() relies on the ones from NSObject.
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
