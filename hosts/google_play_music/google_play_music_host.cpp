// The Google Play Music driver: builds the app delegate and its services as
// the app does at start, and carries out each user action through the queue
// manager's own methods.
#include "hosts/google_play_music/google_play_music_host.h"

#include <mutex>

#include "foundation/NSArray.h"
#include "hosts/google_play_music/classes.h"
#include "objc/runtime.h"

namespace google_play_music {

// Builds a delegate that owns a queue manager and an app service manager, which in turn owns the
// image fetcher, then acts on the queue by sending the manager messages. Reads and the settings
// for hasNext and artwork bypass messaging and use the objects' storage directly. The constructor
// keeps its own references to the manager and the fetcher, so later calls do not walk the delegate
// again. Classes have to be registered before the first object is made.
void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerTrackClass();
    registerQueueManagerClass();
    registerServiceClasses();
  });
}

namespace {
// The cast is unchecked, so the argument has to be a non-nil MusicQueueManager.
QueueManager* state(id manager) {
  return static_cast<QueueManager*>(manager);
}
// The app delegate with its queue manager and services, as the app makes them at start.
Ref<> makeAppDelegate() {
  // Registration happens here because delegate_ is built in the constructor's initializer list,
  // before the constructor body could do it.
  registerClasses();
  Ref<> services = msgSend<Ref<>>(appServiceManagerClass(), "new"_sel);
  static_cast<AppServiceManager*>(services.get())->imageFetcher =
      msgSend<Ref<>>(imageFetcherClass(), "new"_sel);
  Ref<> delegate = msgSend<Ref<>>(appDelegateClass(), "new"_sel);
  static_cast<AppDelegate*>(delegate.get())->musicQueueManager =
      msgSend<Ref<>>(queueManagerClass(), "new"_sel);
  static_cast<AppDelegate*>(delegate.get())->appServiceManager = services;
  return delegate;
}
}  // namespace

GooglePlayMusicHost::GooglePlayMusicHost()
    : PlayOrderDriver(&trackInfo), delegate_(makeAppDelegate()) {
  auto* d = static_cast<AppDelegate*>(delegate_.get());
  manager_ = d->musicQueueManager;
  fetcher_ = static_cast<AppServiceManager*>(d->appServiceManager.get())->imageFetcher;
  // Installed last, once the services are attached and both references are taken, so whoever
  // reaches the delegate finds it complete.
  delegate_.install();
}

const hosts::PlayOrder* GooglePlayMusicHost::playOrder() const {
  // Points into the manager's own storage, so it shows later edits and is valid only while the
  // manager lives.
  return &state(manager_)->tracks;
}

hosts::StepResult GooglePlayMusicHost::appendTrack(const hosts::TrackInfo& track) {
  msgSend<void>(manager_, "addTracks:"_sel, NSArray::of({makeTrack(track)}));
  return hosts::StepResult::done();
}

hosts::StepResult GooglePlayMusicHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(manager_, "insertTracks:atIndex:"_sel, NSArray::of({makeTrack(track)}),
                static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

hosts::StepResult GooglePlayMusicHost::playTrack(long index) {
  msgSend<void>(manager_, "playTrackAtIndex:"_sel, static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

hosts::StepResult GooglePlayMusicHost::playNext() {
  msgSend<void>(manager_, "playNextTrack"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult GooglePlayMusicHost::playPrevious() {
  msgSend<void>(manager_, "playPreviousTrack"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult GooglePlayMusicHost::moveTrack(long from, long to) {
  msgSend<void>(manager_, "moveTrackAtIndex:toIndex:"_sel, static_cast<NSInteger>(from),
                static_cast<NSInteger>(to));
  return hosts::StepResult::done();
}

hosts::StepResult GooglePlayMusicHost::removeTrack(long index) {
  msgSend<void>(manager_, "removeTrackAtIndex:"_sel, static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

hosts::StepResult GooglePlayMusicHost::setShuffle(bool on) {
  // The braces turn the bool into the BOOL argument that the method's type encoding declares.
  msgSend<void>(manager_, "setShuffleEnabled:"_sel, BOOL{on});
  return hosts::StepResult::done();
}

void GooglePlayMusicHost::setArtworkMode(hosts::ArtworkMode mode) {
  // The mode is atomic, so it is set without the fetcher's lock.
  static_cast<ImageFetcher*>(fetcher_.get())->mode = mode;
}

std::vector<Ref<>> GooglePlayMusicHost::fetchSequences() const {
  auto* f = static_cast<ImageFetcher*>(fetcher_.get());
  std::lock_guard<std::mutex> hold(f->lock);
  // The copy is made while the lock is held, so the caller can go through it while new requests
  // are recorded.
  return f->sequences;
}

void GooglePlayMusicHost::setHasNext(HasNext answer) {
  state(manager_)->hasNext = answer;
}

long GooglePlayMusicHost::removalsPastTheEnd() const {
  return state(manager_)->removalsPastTheEnd;
}

std::vector<long long> GooglePlayMusicHost::fetchQualities() const {
  auto* f = static_cast<ImageFetcher*>(fetcher_.get());
  std::lock_guard<std::mutex> hold(f->lock);
  // Copied under its own hold of the lock, so a request recorded between this call and
  // fetchSequences can leave the two lists with different lengths.
  return f->qualities;
}

}  // namespace google_play_music
