// The Musi driver: each user action goes through the session's own methods,
// as the app's screens send them.
#include "hosts/musi/musi_host.h"

#include <mutex>

#include "foundation/NSArray.h"
#include "hosts/musi/classes.h"
#include "objc/runtime.h"

namespace musi {
namespace {

// Builds a session with its settings, provider source and controller chain, then turns user steps
// into messages to that session. Queue edits send the edit first and report the up-next change
// after it, so the reported list has the new order. The play order, the next index and the
// provider log are read straight from the session's storage, while hasNext and peekedTitle ask by
// message. The cast here is unchecked and needs an object of the session class.
Session* state(id session) {
  return static_cast<Session*>(session);
}

// The provider refers back weakly: the session holds the source and the source holds its
// providers, so a strong reference would close a cycle that never gets freed.
Ref<> makeProvider(Class cls, id session) {
  Ref<Provider> provider = ref_cast<Provider>(class_createInstance(cls, 0));
  provider->session = Weak<>(session);
  return provider;
}

// The session with its settings and its provider source (with a playlist provider).
Ref<> makeSession() {
  registerClasses();
  Ref<> session = msgSend<Ref<>>(sessionClass(), "new"_sel);
  Session* s = state(session);
  s->settings = msgSend<Ref<>>(settingsClass(), "new"_sel);
  Ref<ProviderSource> source = ref_cast<ProviderSource>(class_createInstance(sourceClass(), 0));
  // Held by the session as well as the source, so that setPlaylistProvider can take it out of the
  // source and later put the same object back.
  s->playlistProvider = makeProvider(playlistProviderClass(), session);
  source->playlistProvider = s->playlistProvider;
  source->mixProvider = makeProvider(mixProviderClass(), session);
  s->source = source;
  return session;
}

}  // namespace

void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    hosts::sdwebimage::registerClasses();
    registerTrackClasses();
    registerSessionClasses();
    registerProviderClasses();
    registerAppDelegateClasses();
  });
}

// Relies on session_ being declared before delegate_: members are initialized in that order, and
// the chain needs the finished session at its end.
MusiHost::MusiHost()
    : PlayOrderDriver(&trackInfo, {.noNext = "next: no track comes after the current one"}),
      session_(makeSession()),
      delegate_(makeAppDelegate(session_)) {}

void MusiHost::launch() {
  delegate_.install();
}

const hosts::PlayOrder* MusiHost::playOrder() const {
  return &state(session_)->tracks;
}

// Tells the session that the up-next queue changed, as the queue screen does.
hosts::StepResult MusiHost::upNextChanged() {
  Ref<> upNext = NSArray::make(state(session_)->tracks.items());
  msgSend<void>(session_, "musicControllerDidChangeUpNextQueue:sender:"_sel, upNext, nil);
  return hosts::StepResult::done();
}

hosts::StepResult MusiHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(session_, "insertTrack:atIndex:"_sel, makeTrack(track), NSInteger{index});
  return upNextChanged();
}

hosts::StepResult MusiHost::playTrack(long index) {
  msgSend<void>(session_, "playTrackAtIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

bool MusiHost::hasNext() const {
  return msgSend<BOOL>(session_, "hasNextTrack"_sel);
}

// Skips tracks the providers moved past: with track 0 current and track 1 handed out, this plays
// index 2. With none left the index equals the count, which the session ignores.
hosts::StepResult MusiHost::playNext() {
  msgSend<void>(session_, "playTrackAtIndex:"_sel, nextIndex(state(session_)));
  return hosts::StepResult::done();
}

hosts::StepResult MusiHost::moveTrack(long from, long to) {
  msgSend<void>(session_, "moveTrackAtIndex:toIndex:"_sel, NSInteger{from}, NSInteger{to});
  return upNextChanged();
}

hosts::StepResult MusiHost::removeTrack(long index) {
  msgSend<void>(session_, "removeTrackAtIndex:"_sel, NSInteger{index});
  return upNextChanged();
}

hosts::StepResult MusiHost::setShuffle(bool on) {
  setMode(on ? 2 : 0);
  return hosts::StepResult::done();
}

// The mode is stored before the session is told, because the session reads it back from its own
// settings.
void MusiHost::setMode(long mode) {
  Ref<> settings = msgSend<Ref<>>(session_, "settings"_sel);
  msgSend<void>(settings, "setMode:"_sel, NSInteger{mode});
  msgSend<void>(session_, "musicControllerSettingsDidChangeMode:"_sel, settings);
}

void MusiHost::setPlaylistProvider(bool playlist) {
  Session* s = state(session_);
  static_cast<ProviderSource*>(s->source.get())->playlistProvider =
      playlist ? s->playlistProvider : Ref<>();
}

void MusiHost::setArtworkMode(hosts::ArtworkMode mode) {
  hosts::sdwebimage::setArtworkMode(mode);
}

std::vector<std::string> MusiHost::providerLog() const {
  return state(session_)->providerLog;
}

std::string MusiHost::peekedTitle() const {
  // Peeking does not move the providers on, so asking for the title leaves the next track as it
  // was.
  Ref<> next = msgSend<Ref<>>(session_, "peekNextTrack"_sel);
  return next ? trackInfo(next).title : std::string();
}

}  // namespace musi
