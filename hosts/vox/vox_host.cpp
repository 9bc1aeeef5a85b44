// The VOX driver: each user action goes through the main player queue's own
// methods, as the app's screens send them.
#include "hosts/vox/vox_host.h"

#include <vector>

#include <mutex>

#include "foundation/NSArray.h"
#include "hosts/vox/classes.h"
#include "objc/runtime.h"

namespace vox {
namespace {

// An unchecked cast, so the id must be a VOXPlayerQueue. Callers here test playerQueue() first,
// since the result is dereferenced at once.
PlayerQueue* state(id queue) {
  return static_cast<PlayerQueue*>(queue);
}

}  // namespace

// Repeated calls are expected: each VoxHost and each makeItem makes one, and call_once lets the
// first do the work.
void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerQueueItemClass();
    registerPlayerQueueClass();
    registerImageClasses();
  });
}

// Both launch() and addQueues() build queues here, so each one passes through alloc and init as
// messages and a hook on init sees them all.
Ref<> VoxHost::makeQueue() {
  Ref<> made = msgSend<Ref<>>(playerQueueClass(), "alloc"_sel);
  return msgSend<Ref<>>(made, "init"_sel);
}

VoxHost::VoxHost() {
  registerClasses();
}

VoxHost::~VoxHost() = default;

// Adds a queue to the list and does not replace those already there.
void VoxHost::launch() {
  queues_.push_back(makeQueue());
}

// A count of zero or less makes no queue; the queues step itself accepts 1 to 100.
void VoxHost::addQueues(int count) {
  for (int i = 0; i < count; ++i) queues_.push_back(makeQueue());
}

// Matches by identity and keeps the remaining queues in order; an unknown queue changes nothing.
// This drops the host's own reference, so the queue lives on if something else still holds it.
void VoxHost::letGoOfQueue(id queue) {
  std::erase_if(queues_, [queue](const Ref<>& q) { return q.get() == queue; });
}

// Covers the main player queue alone; removeItem: calls given nil on other queues are counted in
// those queues. Without a player queue it is 0.
int VoxHost::nilRemovals() const {
  return playerQueue() ? state(playerQueue())->nilRemovals.load() : 0;
}

long VoxHost::count() const {
  return playerQueue() ? state(playerQueue())->items.count() : 0;
}

// addItems: passes the list on to insertItems:atIndex: with the current count as index, so the
// track goes last and queueDidChange runs once.
hosts::StepResult VoxHost::appendTrack(const hosts::TrackInfo& track) {
  msgSend<void>(playerQueue(), "addItems:"_sel, NSArray::of({makeItem(track)}));
  return hosts::StepResult::done();
}

// The cast gives the argument the 64-bit type that the method's "q" encoding declares.
hosts::StepResult VoxHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(playerQueue(), "insertItems:atIndex:"_sel, NSArray::of({makeItem(track)}),
                static_cast<long long>(index));
  return hosts::StepResult::done();
}

hosts::StepResult VoxHost::playTrack(long index) {
  msgSend<void>(playerQueue(), "playItemAtIndex:"_sel, static_cast<long long>(index));
  return hosts::StepResult::done();
}

// With equal indexes the queue sends no queueDidChange, yet the step still answers done().
hosts::StepResult VoxHost::moveTrack(long from, long to) {
  msgSend<void>(playerQueue(), "moveItemAtIndex:toIndex:"_sel, static_cast<long long>(from),
                static_cast<long long>(to));
  return hosts::StepResult::done();
}

// Removes by position, so it does not pass through removeItem: and cannot add to nilRemovals.
hosts::StepResult VoxHost::removeTrack(long index) {
  msgSend<void>(playerQueue(), "removeItemAtIndex:"_sel, static_cast<long long>(index));
  return hosts::StepResult::done();
}

// Asking for the state the queue already has does nothing, and queueDidChange is not sent.
hosts::StepResult VoxHost::setShuffle(bool on) {
  msgSend<void>(playerQueue(), "setShuffleEnabled:"_sel, BOOL{on});
  return hosts::StepResult::done();
}

// The mode belongs to the shared cache rather than to a queue, so it applies whichever queue is in
// use and can be set before launch.
void VoxHost::setArtworkMode(hosts::ArtworkMode mode) {
  sharedCache()->mode = mode;
}

// Reads the stored order directly instead of sending items. An entry of another class appears as
// an empty TrackInfo, which keeps the positions in line with currentIndex().
std::vector<hosts::TrackInfo> VoxHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  if (!playerQueue()) return out;
  for (const Ref<>& item : state(playerQueue())->items.items()) out.push_back(itemInfo(item));
  return out;
}

// Without a player queue this answers -1, which is no valid position in the queue.
long VoxHost::currentIndex() const {
  return playerQueue() ? state(playerQueue())->items.current() : -1;
}

}  // namespace vox
