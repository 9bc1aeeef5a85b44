// MPCQueueController and MPAVQueueCoordinator: the Music app's queue in its
// newer form. The controller keeps the playlist; after every change it hands
// the coordinator the queue from the current item on, and the coordinator,
// when its items change, tells the controller (its delegate).
#include <algorithm>

#include "dispatch/dispatch.h"
#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/apple_music/classes.h"
#include "hosts/kit/getter.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace apple_music {
namespace {

// MPAVQueueCoordinator

Ref<> coordinatorInit(QueueCoordinator* self, SEL) {
  // Starts as an empty array, so a reader gets an array even before the first reload.
  self->items = NSArray::make();
  return Ref<>(self);
}

Ref<> items(QueueCoordinator* self, SEL) {
  return self->items;
}

// The reload asks for this depth by message, so replacing the method changes how many items are
// kept. The first item has no influence on the answer here.
NSInteger preferredQueueDepth(QueueCoordinator*, SEL, id) {
  return 3;
}

// Takes the queue from the current item on, as many items as the preferred
// depth; whether the items changed.
bool reload(QueueCoordinator* self, const std::vector<Ref<>>& upcoming) {
  std::vector<Ref<>> kept;
  if (!upcoming.empty()) {
    NSInteger depth =
        msgSend<NSInteger>(self, "_preferredQueueDepthWithFirstItem:"_sel, upcoming.front().get());
    // Keeps at least one item and no more than there are: at depth 3, five upcoming items give
    // three and two give two; a depth of 0 or less counts as 1.
    size_t n = std::min(upcoming.size(), static_cast<size_t>(std::max<NSInteger>(depth, 1)));
    kept.assign(upcoming.begin(), upcoming.begin() + static_cast<long>(n));
  }
  NSArray* before = ns_cast<NSArray>(self->items.get());
  // Same means the same objects in the same order. An edit beyond the preferred depth, such as
  // appending a fifth item while three are kept, thus counts as no change and is not reported.
  bool same = before && before->items.size() == kept.size() &&
              std::equal(kept.begin(), kept.end(), before->items.begin(),
                         [](const Ref<>& a, const Ref<>& b) { return a.get() == b.get(); });
  if (same) return false;
  self->items = NSArray::make(std::move(kept));
  return true;
}

// The controller holds the coordinator strongly, so the link back is weak to avoid a cycle. Once
// the controller is gone, nothing is sent.
void reportChange(QueueCoordinator* self) {
  if (Ref<> delegate = self->delegate.lock())
    msgSend<void>(delegate, "queueCoordinatorDidChangeItems:"_sel, self);
}

// A queue that is not an NSArray is treated as empty and clears the items. The delegate hears of a
// change before this method returns.
void reloadWithQueue(QueueCoordinator* self, SEL, id queue) {
  NSArray* upcoming = ns_cast<NSArray>(queue);
  if (reload(self, upcoming ? upcoming->items : std::vector<Ref<>>{})) reportChange(self);
}

// MPCQueueController

std::vector<Ref<>> fromCurrent(const hosts::PlayOrder& p) {
  if (p.current() < 0) return {};
  return std::vector<Ref<>>(p.items().begin() + p.current(), p.items().end());
}

// Hands the coordinator the queue from the current item on.
void handOver(QueueController* self) {
  // Callers need not check whether the edit touched the upcoming items, as the coordinator
  // compares them itself and reports only real changes.
  msgSend<void>(self->coordinator, "reloadWithQueue:"_sel,
                NSArray::make(fromCurrent(self->playlist)));
}

Ref<> controllerInit(QueueController* self, SEL) {
  return Ref<>(self);
}

void setQueueCoordinator(QueueController* self, SEL, id coordinator) {
  self->coordinator = coordinator;
  // The delegate is set before the queue is handed over, so the controller also hears of the
  // change that this first reload makes. An object of another class is stored and sent the queue,
  // but gets no delegate.
  if (foundation::isKindOf(coordinator, queueCoordinatorClass()))
    static_cast<QueueCoordinator*>(coordinator)->delegate = Weak<>(self);
  handOver(self);
}

// Only counts the calls; the playlist is the source of the coordinator's items and takes nothing
// back from it.
void didChangeItems(QueueController* self, SEL, id) {
  ++self->changesHeard;
}

void appendItem(QueueController* self, SEL, id item) {
  if (item) self->playlist.append(item);
  handOver(self);
}

void setCurrentIndex(QueueController* self, SEL, NSInteger index) {
  if (index < -1 || index >= self->playlist.count()) return;
  index < 0 ? self->playlist.stop() : self->playlist.play(index);
  handOver(self);
}

void removeItem(QueueController* self, SEL, NSInteger index) {
  if (self->playlist.tryRemove(index)) handOver(self);
}

void moveItem(QueueController* self, SEL, NSInteger from, NSInteger to, BOOL) {
  if (self->playlist.tryMove(from, to)) handOver(self);
}

void addPlaybackContext(QueueController* self, SEL, id context, NSInteger insertionType,
                        Block* completion) {
  if (addContext(self->playlist, context, insertionType, completion)) handOver(self);
}

void shuffleTypeChanged(QueueController* self, SEL, id feeder) {
  if (shuffleAsFeederSays(self->playlist, feeder)) handOver(self);
}

// Removes the item at once, and the coordinator's items follow at once; it
// reports them changed only after the completion ran.
void removeContentItem(QueueController* self, SEL, id identifier, Block* completion) {
  hosts::PlayOrder& p = self->playlist;
  NSInteger found = -1;
  for (NSInteger i = 0; i < p.count() && found < 0; ++i) {
    Ref<> itemID = msgSend<Ref<>>(p.at(i), "contentItemID"_sel);
    if (msgSend<BOOL>(itemID, "isEqual:"_sel, identifier)) found = i;
  }
  Ref<> coordinator = self->coordinator;
  bool changed = p.tryRemove(found) && foundation::isKindOf(coordinator, queueCoordinatorClass()) &&
                 reload(static_cast<QueueCoordinator*>(coordinator.get()), fromCurrent(p));
  Ref<Block> done(completion);
  dispatch_async(dispatch_get_main_queue(), std::function<void()>([done, coordinator, changed] {
                   callBlock<void>(done);
                   if (changed) reportChange(static_cast<QueueCoordinator*>(coordinator.get()));
                 }));
}

}  // namespace

Class queueCoordinatorClass() {
  return objc::namedClass<"MPAVQueueCoordinator">();
}
Class queueControllerClass() {
  return objc::namedClass<"MPCQueueController">();
}

void registerCoordinatorClasses() {
  ClassBuilder("MPAVQueueCoordinator", "NSObject")
      .storage<QueueCoordinator>()
      .method<&coordinatorInit>("init", "@@:")
      .method<&items>("items", "@@:")
      .method<&preferredQueueDepth>("_preferredQueueDepthWithFirstItem:", "q@:@")
      .method<&reloadWithQueue>("reloadWithQueue:", "v@:@")
      .build();
  ClassBuilder("MPCQueueController", "NSObject")
      .storage<QueueController>()
      .method<&controllerInit>("init", "@@:")
      .method<&hosts::getter<&QueueController::coordinator>>("queueCoordinator", "@@:")
      .method<&setQueueCoordinator>("setQueueCoordinator:", "v@:@")
      .method<&didChangeItems>("queueCoordinatorDidChangeItems:", "v@:@")
      .method<&appendItem>("appendItem:", "v@:@")
      .method<&setCurrentIndex>("setCurrentIndex:", "v@:q")
      .method<&removeItem>("removeItemAtPlaybackIndex:", "v@:q")
      .method<&moveItem>("moveItemAtPlaybackIndex:toPlaybackIndex:intoHardQueue:", "v@:qqB")
      .method<&addPlaybackContext>("addPlaybackContext:toQueueWithInsertionType:completionHandler:",
                                   "v@:@q@?")
      .method<&shuffleTypeChanged>("queueFeederDidInvalidateRealShuffleType:", "v@:@")
      .method<&removeContentItem>("removeContentItemID:completion:", "v@:@@?")
      .build();
}

}  // namespace apple_music
