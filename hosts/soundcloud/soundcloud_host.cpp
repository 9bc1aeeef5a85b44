// The SoundCloud driver: each user action goes through the playback
// service's own methods, as the app's screens send them.
#include "hosts/soundcloud/soundcloud_host.h"

#include <mutex>

#include "hosts/kit/step_checks.h"
#include "hosts/soundcloud/classes.h"
#include "objc/runtime.h"

namespace soundcloud {
namespace {

// Carries out a user's steps by messaging the shared playback service, and reads the results
// straight from its storage. Steps that name an index check it first: the service ignores a bad
// index without a word, and the check is what turns it into a failed step. next and previous work
// out an index and go through play. Because the service is one per process, hosts that exist at
// the same time share one queue.
Service* state(id service) {
  return static_cast<Service*>(service);
}

}  // namespace

// makeTrackItem calls this as well, so it must stand being called repeatedly; the classes are
// built on the first call only.
void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerTrackItemClass();
    registerServiceClass();
    registerImageLoaderClass();
  });
}

SoundCloudHost::SoundCloudHost() {
  registerClasses();
  // The classes must be registered by now, since the service's class is looked up by name.
  service_ = msgSend<Ref<>>(serviceClass(), "sharedInstance"_sel);
  Service* s = state(service_);
  // The service outlives each host, so what an earlier one left is cleared. The fields are written
  // directly, which preloads nothing.
  s->items.clear();
  s->orderBeforeShuffle.clear();
  s->current = -1;
  s->shuffled = false;
  s->preloaded.clear();
}

void SoundCloudHost::launch() {}

long SoundCloudHost::count() const {
  return static_cast<long>(state(service_)->items.size());
}

hosts::StepResult SoundCloudHost::enqueue(const hosts::TrackInfo& track) {
  // Inserting at the count appends.
  msgSend<void>(service_, "insertItem:atIndex:"_sel, makeTrackItem(track), NSInteger{count()});
  return hosts::StepResult::done();
}

hosts::StepResult SoundCloudHost::insert(long index, const hosts::TrackInfo& track) {
  if (hosts::StepResult r = hosts::checkInsertIndex(index, count()); !r) return r;
  msgSend<void>(service_, "insertItem:atIndex:"_sel, makeTrackItem(track), NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult SoundCloudHost::play(long index) {
  if (hosts::StepResult r = hosts::checkTrackIndex("play", index, count()); !r) return r;
  msgSend<void>(service_, "playItemAtIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult SoundCloudHost::next() {
  // With nothing current the index is -1, so next plays track 0 if there is one; an empty queue
  // fails here, as 0 >= 0.
  if (currentIndex() + 1 >= count())
    return hosts::StepResult::failed("next: the current track is the last one");
  return play(currentIndex() + 1);
}

hosts::StepResult SoundCloudHost::previous() {
  // Covers both the first track (0) and no current track (-1).
  if (currentIndex() <= 0)
    return hosts::StepResult::failed("previous: no track before the current one");
  return play(currentIndex() - 1);
}

hosts::StepResult SoundCloudHost::move(long from, long to) {
  if (hosts::StepResult r = hosts::checkTrackIndex("move", from, count()); !r) return r;
  // The target must be the index of an existing track, so the count itself is refused here, unlike
  // in insert.
  if (hosts::StepResult r = hosts::checkTrackIndex("move", to, count()); !r) return r;
  msgSend<void>(service_, "moveItemAtIndex:toIndex:"_sel, NSInteger{from}, NSInteger{to});
  return hosts::StepResult::done();
}

hosts::StepResult SoundCloudHost::remove(long index) {
  if (hosts::StepResult r = hosts::checkTrackIndex("remove", index, count()); !r) return r;
  msgSend<void>(service_, "removeItemAtIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult SoundCloudHost::shuffle(bool on) {
  // Asking for the setting already in force changes nothing in the service and still counts as
  // done.
  msgSend<void>(service_, "setShuffled:"_sel, BOOL{on});
  return hosts::StepResult::done();
}

void SoundCloudHost::setArtworkMode(hosts::ArtworkMode mode) {
  // The mode belongs to the process, not to this host: a new host does not reset it, and requests
  // already made keep the mode they started with.
  setLoaderMode(mode);
}

std::vector<hosts::TrackInfo> SoundCloudHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  for (const Ref<>& item : state(service_)->items) out.push_back(trackItemInfo(item));
  return out;
}

long SoundCloudHost::currentIndex() const {
  return state(service_)->current;
}

std::vector<std::string> SoundCloudHost::preloaded() const {
  // In the order of preloading, with a title repeated when its item was preloaded again.
  std::vector<std::string> out;
  for (const Ref<>& item : state(service_)->preloaded) out.push_back(trackItemInfo(item).title);
  return out;
}

}  // namespace soundcloud
