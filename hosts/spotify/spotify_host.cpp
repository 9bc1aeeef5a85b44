// The Spotify driver: builds the app's object graph as the app does at start,
// and carries out each user action through the player's own methods.
#include "hosts/spotify/spotify_host.h"

#include <mutex>

#include "foundation/NSArray.h"
#include "hosts/spotify/classes.h"
#include "objc/runtime.h"

namespace spotify {

void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerTrackClasses();
    registerPlayerClasses();
    registerQueueViewModelClasses();
    registerServiceClasses();
  });
}

namespace {
// A new object of one of the app's classes.
Ref<> make(const char* className) {
  // The constructor's member initializers call make() before its body runs, so registration
  // happens here: objc_getClass finds only classes that are already registered.
  registerClasses();
  return msgSend<Ref<>>(objc_getClass(className), "new"_sel);
}
}  // namespace

SpotifyHost::SpotifyHost()
    : PlayOrderDriver(&trackInfo),
      player_(make("SPTPlayerImpl")),
      delegate_(make("SpotifyAppDelegate")) {
  // Sets the first snapshot directly and tells no observer. Without it the first change would
  // report a nil old state.
  initialState(player_);

  viewModel_ = make("SPTQueueViewModelImplementation");
  auto* model = static_cast<QueueViewModel*>(viewModel_.get());
  // Both links must be set before updates are enabled: enableUpdates asks _player for its state,
  // and refresh writes through dataSource without a null check.
  model->_player = player_;
  model->dataSource = make("SPTQueueViewModelDataSource");
  // The queue screen is not showing at start.
  msgSend<void>(viewModel_, "disableUpdates"_sel);

  audioSession_ = make("GaiaLocalAudioSessionController");
  // The player holds observers weakly, so the audioSession_ member is what keeps this one
  // registered.
  msgSend<void>(player_, "addPlayerObserver:"_sel, audioSession_);

  Ref<> interactor = make("SPTQueueInteractorImplementation");
  static_cast<QueueInteractor*>(interactor.get())->target = viewModel_;
  Ref<> service = make("SPTQueueServiceImplementation");
  static_cast<QueueService*>(service.get())->imageLoaderFactory =
      make("SPTGLUEImageLoaderFactoryImplementation");
  Ref<> remote = make("SPTRemoteControlDelegateImplementation");
  static_cast<RemoteControlDelegate*>(remote.get())->queueInteractor = interactor;
  static_cast<RemoteControlDelegate*>(remote.get())->queueService = service;
  static_cast<AppDelegate*>(delegate_.get())->remoteControlDelegate = remote;
  // Installed last, so whoever reaches the delegate finds the whole chain in place. The chain's
  // own references keep the interactor and services alive once these locals are gone.
  delegate_.install();
}

void SpotifyHost::launch() {
  loadBarView();
}

void SpotifyHost::loadBarView() {
  Ref<> bar = make("SPBarViewController");
  barViews_.push_back(bar);
  msgSend<void>(bar, "loadViewIfNeeded"_sel);
}

const hosts::PlayOrder* SpotifyHost::playOrder() const {
  // Points into the player's live storage, not a copy: it shows later changes and is valid only
  // while player_ lives.
  return &static_cast<Player*>(player_.get())->context;
}

hosts::StepResult SpotifyHost::appendTrack(const hosts::TrackInfo& track) {
  // addTracks: passes the list on to insertTracks:atIndex: with the context's count, so an append
  // also runs any hook on that method.
  msgSend<void>(player_, "addTracks:"_sel, NSArray::of({makeTrack(track)}));
  return hosts::StepResult::done();
}

hosts::StepResult SpotifyHost::insertTrack(long index, const hosts::TrackInfo& track) {
  // An index that the context refuses changes nothing and publishes no state, yet the step still
  // returns done().
  msgSend<void>(player_, "insertTracks:atIndex:"_sel, NSArray::of({makeTrack(track)}), index);
  return hosts::StepResult::done();
}

hosts::StepResult SpotifyHost::queueNext(const hosts::TrackInfo& track) {
  msgSend<void>(player_, "queueTracks:"_sel, NSArray::of({makeTrack(track)}));
  return hosts::StepResult::done();
}

hosts::StepResult SpotifyHost::playTrack(long index) {
  msgSend<void>(player_, "playTrackAtIndex:"_sel, index);
  return hosts::StepResult::done();
}

bool SpotifyHost::hasNext() const {
  // A track added to the queue plays next even after the context's last one.
  auto* p = static_cast<Player*>(player_.get());
  // Mirrors the choice in skipToNextTrack. With three context tracks and current 2, 2 + 1 < 3 is
  // false, so only a queued track gives a next one.
  return !p->queued.empty() || p->context.current() + 1 < count();
}

hosts::StepResult SpotifyHost::playNext() {
  // With current 1 and a queued track waiting, that track is inserted at 2 and becomes current, so
  // the context grows by one.
  msgSend<void>(player_, "skipToNextTrack"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult SpotifyHost::playPrevious() {
  msgSend<void>(player_, "skipToPreviousTrack"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult SpotifyHost::moveTrack(long from, long to) {
  msgSend<void>(player_, "moveTrackAtIndex:toIndex:"_sel, from, to);
  return hosts::StepResult::done();
}

hosts::StepResult SpotifyHost::removeTrack(long index) {
  msgSend<void>(player_, "removeTrackAtIndex:"_sel, index);
  return hosts::StepResult::done();
}

hosts::StepResult SpotifyHost::setShuffle(bool on) {
  msgSend<void>(player_, "setShufflingContext:"_sel, BOOL{on});
  return hosts::StepResult::done();
}

void SpotifyHost::setArtworkMode(hosts::ArtworkMode mode) {
  setLoaderMode(mode);
}

std::vector<hosts::TrackInfo> SpotifyHost::upcoming() const {
  std::vector<hosts::TrackInfo> out;
  // This is the snapshot from the player's last change; holding it and its list in Refs keeps them
  // alive during the loop.
  Ref<> state = msgSend<Ref<>>(player_, "state"_sel);
  Ref<> future = msgSend<Ref<>>(state, "future"_sel);
  if (NSArray* list = ns_cast<NSArray>(future)) {
    for (id t : *list) out.push_back(trackInfo(t));
  }
  return out;
}

bool SpotifyHost::viewModelUpdatesEnabled() const {
  return static_cast<QueueViewModel*>(viewModel_.get())->updatesEnabled;
}

int SpotifyHost::audioSessionStateChanges() const {
  return static_cast<AudioSessionController*>(audioSession_.get())->stateChanges.load();
}

void SpotifyHost::stubViewModelWork(bool stubbed) {
  // Only the state-change method checks this flag; enableUpdates still refreshes the lists while
  // it is set.
  static_cast<QueueViewModel*>(viewModel_.get())->stubbed = stubbed;
}

}  // namespace spotify
