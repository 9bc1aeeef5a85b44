// The Anghami driver: each user action goes through the queue's own methods,
// as the app's screens send them.
#include "hosts/anghami/anghami_host.h"

#include <mutex>

#include "foundation/NSArray.h"
#include "hosts/anghami/classes.h"
#include "objc/runtime.h"

namespace anghami {

// Plays the part of the app's user by sending runtime messages to one play queue, so hooks on
// those methods see each action. Actions check their indexes first and return a failed result
// without touching the queue, while state is read straight from the queue object's fields.
// Constructing a host registers the classes, which must precede any message to them, and makes its
// queue the current one. The image downloader is shared by the process, so changes to its mode or
// cache reach every host.
void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerSongClasses();
    registerPlayQueueClasses();
    registerImageDownloaderClass();
  });
}

AnghamiHost::AnghamiHost() {
  registerClasses();
  queue_ = msgSend<Ref<>>(playQueueClass(), "new"_sel);
  msgSend<void>(playQueueSingletonClass(), "setCurrentPlayQueue:"_sel, queue_);
}

AnghamiHost::~AnghamiHost() {
  // A host made later may have put its own queue in place, and that one must stay current when
  // this host goes.
  if (currentPlayQueue() == queue_.get()) setCurrentPlayQueue(nil);
}

void AnghamiHost::launch() {
  // The app's downloader is made at launch, before any screen asks for covers.
  msgSend<Ref<>>(imageDownloaderClass(), "sharedInstance"_sel);
}

const hosts::PlayOrder& AnghamiHost::order() const {
  return static_cast<PlayQueue*>(queue_.get())->songs;
}

long AnghamiHost::count() const {
  return order().count();
}

hosts::StepResult AnghamiHost::appendTrack(const hosts::TrackInfo& track) {
  msgSend<void>(queue_, "addSongs:"_sel, NSArray::of({makeSong(track)}));
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(queue_, "insertSongs:atIndex:"_sel, NSArray::of({makeSong(track)}), index);
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::playTrack(long index) {
  msgSend<BOOL>(queue_, "setCurrentIndex:userAction:report:"_sel, index, YES, YES);
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::moveTrack(long from, long to) {
  msgSend<void>(queue_, "moveSongAtIndex:toIndex:"_sel, from, to);
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::removeTrack(long index) {
  msgSend<void>(queue_, "removeSongAtIndex:"_sel, index);
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::setShuffle(bool on) {
  msgSend<void>(queue_, "setIsShuffled:keepSameSong:"_sel, BOOL{on}, YES);
  return hosts::StepResult::done();
}

void AnghamiHost::setArtworkMode(hosts::ArtworkMode mode) {
  sharedDownloader()->mode = mode;
}

std::vector<hosts::TrackInfo> AnghamiHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  for (const Ref<>& song : order().items()) out.push_back(songInfo(song));
  return out;
}

long AnghamiHost::currentIndex() const {
  return order().current();
}

id AnghamiHost::imageDownloader() const {
  return sharedDownloader();
}

void AnghamiHost::clearImageCache() {
  ImageDownloader* d = sharedDownloader();
  // The download thread stores pictures in this same cache, so it is cleared under the
  // downloader's lock.
  std::lock_guard<std::mutex> hold(d->lock);
  d->cache.clear();
}

}  // namespace anghami
