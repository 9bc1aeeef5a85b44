// The Google Play Music driver: builds the app delegate and its services as
// the app does at start, and carries out each user action through the queue
// manager's own methods.
#include "hosts/google_play_music/google_play_music_host.h"

#include <mutex>

#include "foundation/NSArray.h"
#include "hosts/google_play_music/classes.h"
#include "objc/runtime.h"

namespace google_play_music {

void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerTrackClass();
    registerQueueManagerClass();
    registerServiceClasses();
  });
}

namespace {
QueueManager* state(id manager) {
  return static_cast<QueueManager*>(manager);
}
Ref<> application() {
  return msgSend<Ref<>>(objc_getClass("UIApplication"), "sharedApplication"_sel);
}
}  // namespace

GooglePlayMusicHost::GooglePlayMusicHost() {
  registerClasses();
  manager_ = msgSend<Ref<>>(queueManagerClass(), "new"_sel);
  fetcher_ = msgSend<Ref<>>(imageFetcherClass(), "new"_sel);
  Ref<> services = msgSend<Ref<>>(appServiceManagerClass(), "new"_sel);
  static_cast<AppServiceManager*>(services.get())->imageFetcher = fetcher_;
  delegate_ = msgSend<Ref<>>(appDelegateClass(), "new"_sel);
  static_cast<AppDelegate*>(delegate_.get())->musicQueueManager = manager_;
  static_cast<AppDelegate*>(delegate_.get())->appServiceManager = services;
  msgSend<void>(application(), "setDelegate:"_sel, delegate_);
}

GooglePlayMusicHost::~GooglePlayMusicHost() {
  if (msgSend<Ref<>>(application(), "delegate"_sel).get() == delegate_.get()) {
    msgSend<void>(application(), "setDelegate:"_sel, nil);
  }
}

void GooglePlayMusicHost::launch() {}

long GooglePlayMusicHost::count() const {
  return state(manager_)->tracks.count();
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
  msgSend<void>(manager_, "setShuffleEnabled:"_sel, BOOL{on});
  return hosts::StepResult::done();
}

void GooglePlayMusicHost::setArtworkMode(hosts::ArtworkMode mode) {
  static_cast<ImageFetcher*>(fetcher_.get())->mode = mode;
}

std::vector<hosts::TrackInfo> GooglePlayMusicHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  for (const Ref<>& track : state(manager_)->tracks.items()) out.push_back(trackInfo(track));
  return out;
}

long GooglePlayMusicHost::currentIndex() const {
  return state(manager_)->tracks.current();
}

std::vector<Ref<>> GooglePlayMusicHost::fetchSequences() const {
  auto* f = static_cast<ImageFetcher*>(fetcher_.get());
  std::lock_guard<std::mutex> hold(f->lock);
  return f->sequences;
}

void GooglePlayMusicHost::setHasNext(HasNext answer) {
  static_cast<QueueManager*>(manager_.get())->hasNext = answer;
}

long GooglePlayMusicHost::removalsPastTheEnd() const {
  return static_cast<QueueManager*>(manager_.get())->removalsPastTheEnd;
}

std::vector<long long> GooglePlayMusicHost::fetchQualities() const {
  auto* f = static_cast<ImageFetcher*>(fetcher_.get());
  std::lock_guard<std::mutex> hold(f->lock);
  return f->qualities;
}

}  // namespace google_play_music
