// RHPlayerController, RHAppDelegate and RHAppDelegateRouter: the Napster
// app's player and the way to it from anywhere in the app.
//
// Playing another item ends with the controller's own updateNowPlayingState;
// queue edits do not touch the now-playing state.
#include "foundation/NSArray.h"
#include "hosts/kit/shared_object.h"
#include "hosts/napster/classes.h"
#include "hosts/napster/napster_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace napster {
namespace {

// Keeps the play queue, the index of the current item and the shuffle state, and answers the
// messages that change them. An edit takes hold of the current item, changes the vector and then
// lets follow find the item's new index. playNext and playPrevious go through playItemAtIndex to
// updateNowPlayingState, each by a message send, so that a replaced method takes part. The router
// leads to the delegate, and the delegate to the controller.
constexpr uint64_t kShuffleSeed = 0x4A9573ull;

Ref<> items(PlayerController* self, SEL) {
  return NSArray::make(self->items.items());
}
NSInteger currentIndex(PlayerController* self, SEL) {
  return self->items.current();
}
Ref<> nextItem(PlayerController* self, SEL) {
  return self->items.itemAt(self->items.current() + 1);
}
Ref<> imageProvider(PlayerController* self, SEL) {
  return self->imageProvider;
}
BOOL isShuffled(PlayerController* self, SEL) {
  return self->items.shuffled();
}

void insertItem(PlayerController* self, SEL, id item, NSInteger index) {
  if (item) self->items.insert(index, item);
}
void addItem(PlayerController* self, SEL, id item) {
  msgSend<void>(self, "insertItem:atIndex:"_sel, item, self->items.count());
}
void moveItem(PlayerController* self, SEL, NSInteger from, NSInteger to) {
  self->items.move(from, to);
}
void removeItem(PlayerController* self, SEL, NSInteger index) {
  self->items.remove(index);
}

void playItemAtIndex(PlayerController* self, SEL, NSInteger index) {
  self->items.play(index);
  msgSend<void>(self, "updateNowPlayingState"_sel);
}
void playNext(PlayerController* self, SEL) {
  msgSend<void>(self, "playItemAtIndex:"_sel, self->items.current() + 1);
}
void playPrevious(PlayerController* self, SEL) {
  msgSend<void>(self, "playItemAtIndex:"_sel, self->items.current() - 1);
}

void toggleShuffle(PlayerController* self, SEL) {
  self->items.shuffle(!self->items.shuffled(), kShuffleSeed);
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
