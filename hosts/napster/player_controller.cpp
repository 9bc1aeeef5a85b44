// RHPlayerController, RHAppDelegate and RHAppDelegateRouter: the Napster
// app's player and the way to it from anywhere in the app.
//
// Playing another item ends with the controller's own updateNowPlayingState;
// queue edits do not touch the now-playing state.
#include "foundation/NSArray.h"
#include "hosts/kit/queue_vector.h"
#include "hosts/kit/shared_object.h"
#include "hosts/napster/classes.h"
#include "hosts/napster/napster_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace napster {
namespace {

namespace q = hosts::queue;

// Keeps the play queue, the index of the current item and the shuffle state, and answers the
// messages that change them. An edit takes hold of the current item, changes the vector and then
// lets follow find the item's new index. playNext and playPrevious go through playItemAtIndex to
// updateNowPlayingState, each by a message send, so that a replaced method takes part. The router
// leads to the delegate, and the delegate to the controller.
constexpr uint64_t kShuffleSeed = 0x4A9573ull;

// After an edit: the current item, `before`, stays current wherever it went.
void follow(PlayerController* self, id before, NSInteger oldIndex) {
  self->current = q::followCurrent(self->items, before, oldIndex);
}

Ref<> items(PlayerController* self, SEL) {
  return NSArray::make(self->items);
}
NSInteger currentIndex(PlayerController* self, SEL) {
  return self->current;
}
Ref<> nextItem(PlayerController* self, SEL) {
  // Before the first play -1 + 1 gives index 0, so the first item counts as next. After the last
  // item there is nothing at the index and the result is nil.
  return q::at(self->items, self->current + 1);
}
Ref<> imageProvider(PlayerController* self, SEL) {
  return self->imageProvider;
}
BOOL isShuffled(PlayerController* self, SEL) {
  return self->shuffled;
}

void insertItem(PlayerController* self, SEL, id item, NSInteger index) {
  // An index equal to the count is allowed and appends, which addItem relies on. A nil item or an
  // index outside that range changes nothing.
  if (!item || index < 0 || index > q::count(self->items)) return;
  // Taken before the edit, because the old index may name another item afterwards. With index 1
  // current, an insertion at 0 pushes that item to 2, where follow finds it.
  Ref<> current = q::at(self->items, self->current);
  self->items.insert(self->items.begin() + index, Ref<>(item));
  follow(self, current, self->current);
}
void addItem(PlayerController* self, SEL, id item) {
  msgSend<void>(self, "insertItem:atIndex:"_sel, item, q::count(self->items));
}
void moveItem(PlayerController* self, SEL, NSInteger from, NSInteger to) {
  if (!q::isMove(self->items, from, to)) return;
  Ref<> current = q::at(self->items, self->current);
  // This reference keeps the item alive while erase drops the one in the vector.
  Ref<> item = self->items[static_cast<size_t>(from)];
  self->items.erase(self->items.begin() + from);
  // The target counts in the shortened vector: moving 0 to 2 in A B C leaves B C and then gives B
  // C A.
  self->items.insert(self->items.begin() + to, item);
  follow(self, current, self->current);
}
void removeItem(PlayerController* self, SEL, NSInteger index) {
  if (!q::isIndex(self->items, index)) return;
  // Holding the item matters most when it is the one removed. With B current in A B C, removing it
  // leaves A C, and C, now at index 1, becomes current.
  Ref<> current = q::at(self->items, self->current);
  self->items.erase(self->items.begin() + index);
  follow(self, current, self->current);
}

void playItemAtIndex(PlayerController* self, SEL, NSInteger index) {
  // playNext and playPrevious do no check of their own, so this one stops them at the ends of the
  // queue, with no change and no update.
  if (!q::isIndex(self->items, index)) return;
  // Set before the message goes out, so that a hook on updateNowPlayingState already sees the new
  // current and next items.
  self->current = index;
  msgSend<void>(self, "updateNowPlayingState"_sel);
}
void playNext(PlayerController* self, SEL) {
  msgSend<void>(self, "playItemAtIndex:"_sel, self->current + 1);
}
void playPrevious(PlayerController* self, SEL) {
  msgSend<void>(self, "playItemAtIndex:"_sel, self->current - 1);
}

void toggleShuffle(PlayerController* self, SEL) {
  Ref<> current = q::at(self->items, self->current);
  // Flipped first, because setShuffled takes the new state: true reorders the items, false brings
  // back orderBeforeShuffle.
  self->shuffled = !self->shuffled;
  q::setShuffled(self->items, self->orderBeforeShuffle, self->shuffled, self->current,
                 kShuffleSeed);
  follow(self, current, self->current);
}

void updateNowPlayingState(PlayerController* self, SEL) {
  ++self->nowPlayingUpdates;
}

Ref<> delegateController(AppDelegate* self, SEL) {
  return self->playerController;
}

// Lives outside any object because appDelegate is a class method and has no instance to keep the
// delegate in.
hosts::SharedObject gRouted;

Ref<> routerAppDelegate(Class, SEL) {
  return gRouted.get();
}

}  // namespace

Class playerControllerClass() {
  return objc::namedClass<"RHPlayerController">();
}
Class appDelegateClass() {
  return objc::namedClass<"RHAppDelegate">();
}

void setRoutedAppDelegate(id delegate) {
  gRouted.set(delegate);
}

void clearRoutedAppDelegate(id delegate) {
  gRouted.clearIf(delegate);
}

void registerPlayerClasses() {
  ClassBuilder("RHPlayerController", "NSObject")
      .storage<PlayerController>()
      .method<&items>("items", "@@:")
      .method<&currentIndex>("currentIndex", "q@:")
      .method<&nextItem>("nextItem", "@@:")
      .method<&imageProvider>("imageProvider", "@@:")
      .method<&addItem>("addItem:", "v@:@")
      .method<&insertItem>("insertItem:atIndex:", "v@:@q")
      .method<&moveItem>("moveItemAtIndex:toIndex:", "v@:qq")
      .method<&removeItem>("removeItemAtIndex:", "v@:q")
      .method<&playItemAtIndex>("playItemAtIndex:", "v@:q")
      .method<&playNext>("playNext", "v@:")
      .method<&playPrevious>("playPrevious", "v@:")
      .method<&toggleShuffle>("toggleShuffle", "v@:")
      .method<&isShuffled>("isShuffled", "B@:")
      .method<&updateNowPlayingState>("updateNowPlayingState", "v@:")
      .build();
  ClassBuilder("RHAppDelegate", "NSObject")
      .storage<AppDelegate>()
      .method<&delegateController>("playerController", "@@:")
      .build();
  ClassBuilder("RHAppDelegateRouter", "NSObject")
      .classMethod<&routerAppDelegate>("appDelegate", "@@:")
      .build();
}

}  // namespace napster
