// The Anghami driver: each user action goes through the queue's own methods,
// as the app's screens send them.
#include "hosts/anghami/anghami_host.h"

#include <mutex>

#include "foundation/NSArray.h"
#include "hosts/anghami/classes.h"
#include "hosts/kit/step_checks.h"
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

long AnghamiHost::count() const {
  // The cast to a signed type matters to callers, which compare the count with indexes that may be
  // -1.
  return static_cast<long>(static_cast<PlayQueue*>(queue_.get())->songs.size());
}

hosts::StepResult AnghamiHost::enqueue(const hosts::TrackInfo& track) {
  msgSend<void>(queue_, "addSongs:"_sel, NSArray::of({makeSong(track)}));
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::insert(long index, const hosts::TrackInfo& track) {
  // A failed check converts to false and is returned as it is, so its message reaches the caller.
  if (hosts::StepResult r = hosts::checkInsertIndex(index, count()); !r) return r;
  msgSend<void>(queue_, "insertSongs:atIndex:"_sel, NSArray::of({makeSong(track)}), index);
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::play(long index) {
  if (hosts::StepResult r = hosts::checkTrackIndex("play", index, count()); !r) return r;
  // The returned BOOL can be ignored because the index was checked just above. The two YES values
  // mark a change made by the user, unlike the queue's own calls after an edit.
  msgSend<BOOL>(queue_, "setCurrentIndex:userAction:report:"_sel, index, YES, YES);
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::next() {
  // With no current song the index is -1, so this starts track 0. On an empty queue 0 >= 0 holds
  // and the step fails.
  long at = currentIndex() + 1;
  if (at >= count()) return hosts::StepResult::failed("next: the current track is the last one");
  msgSend<BOOL>(queue_, "setCurrentIndex:userAction:report:"_sel, at, YES, YES);
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::previous() {
  long at = currentIndex() - 1;
  // The queue itself accepts -1, meaning no current song, so without this test going back from
  // track 0 would deselect it instead of failing.
  if (at < 0) return hosts::StepResult::failed("previous: no track before the current one");
  msgSend<BOOL>(queue_, "setCurrentIndex:userAction:report:"_sel, at, YES, YES);
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::move(long from, long to) {
  if (hosts::StepResult r = hosts::checkTrackIndex("move", from, count()); !r) return r;
  if (hosts::StepResult r = hosts::checkTrackIndex("move", to, count()); !r) return r;
  msgSend<void>(queue_, "moveSongAtIndex:toIndex:"_sel, from, to);
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::remove(long index) {
  if (hosts::StepResult r = hosts::checkTrackIndex("remove", index, count()); !r) return r;
  msgSend<void>(queue_, "removeSongAtIndex:"_sel, index);
  return hosts::StepResult::done();
}

hosts::StepResult AnghamiHost::shuffle(bool on) {
  // The second argument asks the queue to keep the current song through the reordering, in both
  // directions.
  msgSend<void>(queue_, "setIsShuffled:keepSameSong:"_sel, BOOL{on}, YES);
  return hosts::StepResult::done();
}

void AnghamiHost::setArtworkMode(hosts::ArtworkMode mode) {
  sharedDownloader()->mode = mode;
}

std::vector<hosts::TrackInfo> AnghamiHost::queue() const {
  // The result is a copy in play order, so later edits to the queue do not alter it.
  std::vector<hosts::TrackInfo> out;
  for (const Ref<>& song : static_cast<PlayQueue*>(queue_.get())->songs)
    out.push_back(songInfo(song));
  return out;
}

long AnghamiHost::currentIndex() const {
  return static_cast<PlayQueue*>(queue_.get())->current;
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
