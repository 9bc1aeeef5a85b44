// MTrackProviderSource, MPlaylistTrackProvider and MMixTrackProvider: where
// the Musi session's next tracks come from. A provider that hands out a
// track moves past it, so the session's next track is then the one after.
#include <algorithm>

#include "hosts/musi/classes.h"
#include "hosts/musi/musi_host.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace musi {
namespace {

Ref<> playlistProvider(ProviderSource* self, SEL) {
  return self->playlistProvider;
}
Ref<> mixProvider(ProviderSource* self, SEL) {
  return self->mixProvider;
}

Session* sessionOf(Provider* self) {
  Ref<> session = self->session.lock();
  return static_cast<Session*>(session.get());  // the session owns its providers
}

void log(Session* session, std::string entry) {
  if (session) session->providerLog.push_back(std::move(entry));
}

Ref<> fetchNextTrack(Provider* self, SEL) {
  Session* session = sessionOf(self);
  log(session, "fetchNextTrack");
  return session ? handOut(session, nextIndex(session)) : Ref<>();
}

Ref<> fetchNextTrackShuffle(Provider* self, SEL) {
  Session* session = sessionOf(self);
  log(session, "fetchNextTrackShuffle");
  return session ? handOut(session, nextIndex(session)) : Ref<>();
}

// The successor of `track`: for the current track the next one to hand out,
// for another track of the queue the one after it.
Ref<> fetchNextTrackLinearWithTrack(Provider* self, SEL, id track) {
  Session* session = sessionOf(self);
  hosts::TrackInfo info = trackInfo(track);
  log(session, "fetchNextTrackLinearWithTrack: " + (track ? info.title : std::string("nil")));
  if (!session || !track) return nil;
  id current = session->tracks.currentItem();
  if (current && msgSend<BOOL>(current, "isEqual:"_sel, track))
    return handOut(session, nextIndex(session));
  for (NSInteger i = 0; i < session->tracks.count(); ++i) {
    if (msgSend<BOOL>(session->tracks.at(i), "isEqual:"_sel, track)) return handOut(session, i + 1);
  }
  return nil;
}

}  // namespace

Class sourceClass() {
  return objc::namedClass<"MTrackProviderSource">();
}
Class playlistProviderClass() {
  return objc::namedClass<"MPlaylistTrackProvider">();
}
Class mixProviderClass() {
  return objc::namedClass<"MMixTrackProvider">();
}

NSInteger nextIndex(const Session* session) {
  NSInteger i = session->tracks.current() + 1;
  auto handedOut = [&](id track) {
    return std::ranges::find(session->handedOut, track, &Ref<>::get) != session->handedOut.end();
  };
  while (i < session->tracks.count() && handedOut(session->tracks.at(i))) ++i;
  return i;
}

Ref<> handOut(Session* session, NSInteger at) {
  id track = session->tracks.itemAt(at);
  if (!track) return nil;
  session->handedOut.push_back(Ref<>(track));
  return track;
}

void registerProviderClasses() {
  ClassBuilder("MTrackProviderSource", "NSObject")
      .storage<ProviderSource>()
      .method<&playlistProvider>("playlistProvider", "@@:")
      .method<&mixProvider>("mixProvider", "@@:")
      .build();
  ClassBuilder("MPlaylistTrackProvider", "NSObject")
      .storage<Provider>()
      .method<&fetchNextTrackShuffle>("fetchNextTrackShuffle", "@@:")
      .method<&fetchNextTrackLinearWithTrack>("fetchNextTrackLinearWithTrack:", "@@:@")
      .build();
  ClassBuilder("MMixTrackProvider", "NSObject")
      .storage<Provider>()
      .method<&fetchNextTrack>("fetchNextTrack", "@@:")
      .build();
}

}  // namespace musi
