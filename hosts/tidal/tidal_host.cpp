// The TIDAL driver: each user action goes through the play queue manager's
// own methods, as the app's screens send them.
#include "hosts/tidal/tidal_host.h"

#include <mutex>

#include "foundation/NSArray.h"
#include "hosts/kit/step_checks.h"
#include "hosts/tidal/classes.h"
#include "objc/runtime.h"

namespace tidal {

// Acts as the app's user: each action checks that launch has run, checks its index where it has
// one, and then sends the manager one message. The manager ignores a bad index silently, so
// checking here is what gives the caller a failed result with a reason. Reads such as queue and
// currentIndex take the manager's storage directly, so hooks on its getters do not run.
// Registration happens once, on the first call from the constructor or makeItem, and concurrent
// callers wait until it is finished.
void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerItemClasses();
    registerImageServiceClass();
    registerManagerClass();
  });
}

namespace {
// The cast is unchecked, so callers test manager_ for nil first.
PlayQueueManager* state(id manager) {
  return static_cast<PlayQueueManager*>(manager);
}
}  // namespace

TidalHost::TidalHost() {
  registerClasses();
}

TidalHost::~TidalHost() {
  // Runs before the manager_ member releases its reference, so the shared slot is cleared while
  // the manager is still held.
  if (manager_) clearSharedManager(manager_);
}

void TidalHost::launch() {
  // The mode belongs to the whole process, so a launch also undoes what an earlier host set.
  setImageMode(hosts::ArtworkMode::kOk);
  Ref<> made = msgSend<Ref<>>(managerClass(), "alloc"_sel);
  // Sent as a real message so that hooks on init run. The object init returns is the one kept.
  manager_ = msgSend<Ref<>>(made, "init"_sel);
  // Published after init has returned, so a hook on init does not yet get this manager from
  // sharedInstance.
  setSharedManager(manager_);
}

hosts::StepResult TidalHost::notLaunched() const {
  return hosts::StepResult::failed("the app has not launched yet");
}

long TidalHost::count() const {
  return manager_ ? static_cast<long>(state(manager_)->items.size()) : 0;
}

hosts::StepResult TidalHost::enqueue(const hosts::TrackInfo& track) {
  if (!manager_) return notLaunched();
  msgSend<void>(manager_, "addItems:"_sel, NSArray::of({makeItem(track)}));
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::insert(long index, const hosts::TrackInfo& track) {
  if (!manager_) return notLaunched();
  // Checked before makeItem runs, so a refused insert uses up no serial number and files no cover.
  if (hosts::StepResult r = hosts::checkInsertIndex(index, count()); !r) return r;
  msgSend<void>(manager_, "insertItems:atIndex:"_sel, NSArray::of({makeItem(track)}),
                static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::play(long index) {
  if (!manager_) return notLaunched();
  if (hosts::StepResult r = hosts::checkTrackIndex("play", index, count()); !r) return r;
  msgSend<void>(manager_, "playItemAtIndex:"_sel, static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::next() {
  if (!manager_) return notLaunched();
  // Before the first play the index is -1: with one track 0 >= 1 is false and next plays it, while
  // an empty queue fails on 0 >= 0.
  if (currentIndex() + 1 >= count())
    return hosts::StepResult::failed("next: the current track is the last one");
  msgSend<void>(manager_, "playNext"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::previous() {
  if (!manager_) return notLaunched();
  // Covers both the first track, 0, and nothing played yet, -1.
  if (currentIndex() <= 0)
    return hosts::StepResult::failed("previous: no track before the current one");
  msgSend<void>(manager_, "playPrevious"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::move(long from, long to) {
  if (!manager_) return notLaunched();
  if (hosts::StepResult r = hosts::checkTrackIndex("move", from, count()); !r) return r;
  if (hosts::StepResult r = hosts::checkTrackIndex("move", to, count()); !r) return r;
  msgSend<void>(manager_, "moveItemAtIndex:toIndex:"_sel, static_cast<NSInteger>(from),
                static_cast<NSInteger>(to));
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::remove(long index) {
  if (!manager_) return notLaunched();
  if (hosts::StepResult r = hosts::checkTrackIndex("remove", index, count()); !r) return r;
  msgSend<void>(manager_, "removeItemAtIndex:"_sel, static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

hosts::StepResult TidalHost::shuffle(bool on) {
  if (!manager_) return notLaunched();
  msgSend<void>(manager_, "setShuffle:"_sel, BOOL{on});
  return hosts::StepResult::done();
}

void TidalHost::setArtworkMode(hosts::ArtworkMode mode) {
  setImageMode(mode);
}

// A copy in play order, empty before launch.
std::vector<hosts::TrackInfo> TidalHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  if (!manager_) return out;
  for (const Ref<>& item : state(manager_)->items) out.push_back(itemInfo(item));
  return out;
}

// -1 means either not launched or nothing played yet.
long TidalHost::currentIndex() const {
  return manager_ ? static_cast<long>(state(manager_)->position) : -1;
}

int TidalHost::queueChanges() const {
  return manager_ ? state(manager_)->changes : 0;
}

}  // namespace tidal
