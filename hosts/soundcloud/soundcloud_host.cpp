// The SoundCloud driver: each user action goes through the playback
// service's own methods, as the app's screens send them.
#include "hosts/soundcloud/soundcloud_host.h"

#include <mutex>

#include "hosts/soundcloud/classes.h"
#include "objc/runtime.h"

namespace soundcloud {
namespace {

// The cast checks nothing at run time, so pass only the object that sharedInstance returned.
Service* state(id service) {
  return static_cast<Service*>(service);
}

}  // namespace

void registerClasses() {
  static std::once_flag once;
  // Each new host comes through here; a thread that arrives during the first call waits until all
  // three classes are registered.
  std::call_once(once, [] {
    registerTrackItemClass();
    registerServiceClass();
    registerImageLoaderClass();
  });
}

SoundCloudHost::SoundCloudHost() {
  registerClasses();
  service_ = msgSend<Ref<>>(serviceClass(), "sharedInstance"_sel);
  Service* s = state(service_);
  // An earlier host's queue and records may still be in the shared service. Writing the fields
  // directly empties them without sending a message, so no hooked queue edit runs.
  s->items = hosts::PlayOrder();
  s->preloaded.clear();
  s->interactions.clear();
}

void SoundCloudHost::launch() {}

long SoundCloudHost::count() const {
  return state(service_)->items.count();
}

hosts::StepResult SoundCloudHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(service_, "insertItem:atIndex:"_sel, makeTrackItem(track), NSInteger{index});
  // The message returns nothing, so done() tells only that it was sent, not that the service
  // accepted the index.
  return hosts::StepResult::done();
}

hosts::StepResult SoundCloudHost::playTrack(long index) {
  msgSend<void>(service_, "playItemAtIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult SoundCloudHost::moveTrack(long from, long to) {
  msgSend<void>(service_, "moveItemAtIndex:toIndex:"_sel, NSInteger{from}, NSInteger{to});
  return hosts::StepResult::done();
}

hosts::StepResult SoundCloudHost::removeTrack(long index) {
  msgSend<void>(service_, "removeItemAtIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult SoundCloudHost::setShuffle(bool on) {
  msgSend<void>(service_, "setShuffled:"_sel, BOOL{on});
  return hosts::StepResult::done();
}

void SoundCloudHost::setArtworkMode(hosts::ArtworkMode mode) {
  setLoaderMode(mode);
}

std::vector<hosts::TrackInfo> SoundCloudHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  for (const Ref<>& item : state(service_)->items.items()) out.push_back(trackItemInfo(item));
  return out;
}

long SoundCloudHost::currentIndex() const {
  return state(service_)->items.current();
}

std::vector<std::string> SoundCloudHost::preloaded() const {
  return state(service_)->preloaded;
}

std::vector<long> SoundCloudHost::interactionsAsked() const {
  const std::vector<NSInteger>& asked = state(service_)->interactions;
  return std::vector<long>(asked.begin(), asked.end());
}

void SoundCloudHost::replaceService() {
  // This host's own reference goes first; if it stayed, the old service would still be alive when
  // sharedInstance makes the new one. An id taken earlier from service() does not follow the
  // change, so callers must ask again.
  service_ = nullptr;
  releaseSharedService();
  service_ = msgSend<Ref<>>(serviceClass(), "sharedInstance"_sel);
}

}  // namespace soundcloud
