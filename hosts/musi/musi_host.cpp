// The Musi driver: each user action goes through the session's own methods,
// as the app's screens send them.
#include "hosts/musi/musi_host.h"

#include <mutex>

#include "foundation/NSArray.h"
#include "hosts/kit/queue_vector.h"
#include "hosts/musi/classes.h"
#include "objc/runtime.h"
#include "uikit/UIApplication.h"

namespace musi {
namespace {

Session* state(id session) {
  return static_cast<Session*>(session);
}

Ref<> makeProvider(Class cls, id session) {
  Ref<Provider> provider = ref_cast<Provider>(class_createInstance(cls, 0));
  provider->session = Weak<>(session);
  return provider;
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

MusiHost::MusiHost() : AppDriver({.noNext = "next: no track comes after the current one"}) {
  registerClasses();
  session_ = msgSend<Ref<>>(sessionClass(), "new"_sel);
  Session* s = state(session_);
  s->settings = msgSend<Ref<>>(settingsClass(), "new"_sel);
  Ref<ProviderSource> source = ref_cast<ProviderSource>(class_createInstance(sourceClass(), 0));
  s->playlistProvider = makeProvider(playlistProviderClass(), session_);
  source->playlistProvider = s->playlistProvider;
  source->mixProvider = makeProvider(mixProviderClass(), session_);
  s->source = source;
  delegate_ = makeAppDelegate(session_);
}

MusiHost::~MusiHost() {
  if (UIApplication::shared()->delegate().get() == delegate_.get())
    UIApplication::shared()->setDelegate(nil);
}

void MusiHost::launch() {
  UIApplication::shared()->setDelegate(delegate_);
}

long MusiHost::count() const {
  return static_cast<long>(state(session_)->tracks.size());
}

// Tells the session that the up-next queue changed, as the queue screen does.
hosts::StepResult MusiHost::upNextChanged() {
  Ref<> upNext = NSArray::make(state(session_)->tracks);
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

std::vector<hosts::TrackInfo> MusiHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  for (const Ref<>& track : state(session_)->tracks) out.push_back(trackInfo(track));
  return out;
}

long MusiHost::currentIndex() const {
  return state(session_)->current;
}

std::vector<std::string> MusiHost::providerLog() const {
  return state(session_)->providerLog;
}

std::string MusiHost::peekedTitle() const {
  Ref<> next = msgSend<Ref<>>(session_, "peekNextTrack"_sel);
  return next ? trackInfo(next).title : std::string();
}

}  // namespace musi
