// The TIDAL driver: each user action goes through the play queue manager's
// own methods, as the app's screens send them.
#include "hosts/tidal/tidal_host.h"

#include <mutex>

#include "foundation/NSArray.h"
#include "hosts/tidal/classes.h"
#include "objc/runtime.h"

namespace tidal {

// Both the constructor and makeItem call this, so either may come first. call_once also makes a
// second thread wait until all three classes are registered.
void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerItemClasses();
    registerImageServiceClass();
    registerManagerClass();
  });
}

namespace {
// An unchecked cast to the manager's storage, so callers test for nil first. Reading through it
// sends no message, so the driver's own queries do not run hooks on the manager's methods.
PlayQueueManager* state(id manager) {
  return static_cast<PlayQueueManager*>(manager);
}
}  // namespace

TidalHost::TidalHost() {
  registerClasses();
}

// If another host has launched since, the shared instance is that host's manager and stays in
// place.
TidalHost::~TidalHost() {
  if (manager_) clearSharedManager(manager_);
}

void TidalHost::launch() {
  // The mode is process-wide, so a setting left by an earlier host would otherwise carry over into
  // this launch.
  setImageMode(hosts::ArtworkMode::kOk);
  Ref<> made = msgSend<Ref<>>(managerClass(), "alloc"_sel);
  // The object kept is the one init returns, since in Objective-C init may answer a different
  // object from the one alloc made.
  manager_ = msgSend<Ref<>>(made, "init"_sel);
  setSharedManager(manager_);
}

// The steps below send to manager_ without testing it themselves; this is the test that tells
// whether the app has launched.
hosts::StepResult TidalHost::ready(const char*) const {
  if (!manager_) return hosts::StepResult::failed("the app has not launched yet");
  return hosts::StepResult::done();
}

long TidalHost::count() const {
  return manager_ ? state(manager_)->items.count() : 0;
}

// Wraps the new item in a one-element array, as addItems: takes a list. Added to a queue of two,
// the track lands at index 2.
hosts::StepResult TidalHost::appendTrack(const hosts::TrackInfo& track) {
  msgSend<void>(manager_, "addItems:"_sel, NSArray::of({makeItem(track)}));
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(manager_, "insertItems:atIndex:"_sel, NSArray::of({makeItem(track)}),
                static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

// The index is passed on unchecked. One outside the queue raises inside the manager, so done() is
// not reached.
hosts::StepResult TidalHost::playTrack(long index) {
  msgSend<void>(manager_, "playItemAtIndex:"_sel, static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::playNext() {
  msgSend<void>(manager_, "playNext"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::playPrevious() {
  msgSend<void>(manager_, "playPrevious"_sel);
  return hosts::StepResult::done();
}

// Equal indexes still answer done(), but queueChanges() does not go up.
hosts::StepResult TidalHost::moveTrack(long from, long to) {
  msgSend<void>(manager_, "moveItemAtIndex:toIndex:"_sel, static_cast<NSInteger>(from),
                static_cast<NSInteger>(to));
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::removeTrack(long index) {
  msgSend<void>(manager_, "removeItemAtIndex:"_sel, static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::setShuffle(bool on) {
  msgSend<void>(manager_, "setShuffle:"_sel, BOOL{on});
  return hosts::StepResult::done();
}

// Needs no manager, but launch() sets the mode to kOk, so a mode chosen before launching is lost.
void TidalHost::setArtworkMode(hosts::ArtworkMode mode) {
  setImageMode(mode);
}

// Lists the tracks in play order, so a shuffled queue comes back shuffled and currentIndex() is an
// index into this list.
std::vector<hosts::TrackInfo> TidalHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  if (!manager_) return out;
  for (const Ref<>& item : state(manager_)->items.items()) out.push_back(itemInfo(item));
  return out;
}

// -1 stands for both cases: not launched, and launched but nothing played yet.
long TidalHost::currentIndex() const {
  return manager_ ? state(manager_)->items.current() : -1;
}

int TidalHost::queueChanges() const {
  return manager_ ? state(manager_)->changes : 0;
}

hosts::StepResult TidalHost::setFreshNextItems(bool fresh) {
  // Tests for the launch itself because the next-item step calls this method directly.
  if (hosts::StepResult r = ready("next-item"); !r) return r;
  state(manager_)->freshNextItems = fresh;
  return hosts::StepResult::done();
}

}  // namespace tidal
