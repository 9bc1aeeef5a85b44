// The storage of the Musi app's classes, shared by the files that define them.
#pragma once

#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace musi {

// MTrack: a video of the catalogue.
struct Track : objc_object {
  Ref<NSString> trackId;  // equal tracks have equal ids
  Ref<NSString> name;
  Ref<NSString> creator;
  Ref<> thumbnailSmallURL;  // NSURL of the small thumbnail
  hosts::TrackInfo info;
};

// MMusicTrack: the playing track as the session holds it.
struct MusicTrack : objc_object {
  Ref<> track;
};

// MMusicSettings
struct Settings : objc_object {
  NSInteger mode = 0;  // 2: shuffled play
};

// MTrackProviderSource: where the session's next tracks come from.
struct ProviderSource : objc_object {
  Ref<> playlistProvider;  // nil while a mix plays
  Ref<> mixProvider;
};

// MPlaylistTrackProvider, MMixTrackProvider: hand out the next track of
// their session, and move past it.
struct Provider : objc_object {
  Weak<> session;
};

// MMusicSession
struct Session : objc_object {
  hosts::PlayOrder tracks;       // none current at first
  std::vector<Ref<>> handedOut;  // tracks the providers moved past since the last play
  Ref<> settings;
  Ref<> source;
  Ref<> playlistProvider;  // the source's, while a playlist plays
  Ref<> currentMusicTrack;
  Ref<> nowPlayingInfo;                  // the last info given to the now-playing center
  std::vector<std::string> providerLog;  // what the providers were asked, in order
};

Class trackClass();
Class musicTrackClass();
Class sessionClass();
Class settingsClass();
Class sourceClass();
Class playlistProviderClass();
Class mixProviderClass();
Class appDelegateClass();

void registerTrackClasses();
void registerSessionClasses();
void registerProviderClasses();
void registerAppDelegateClasses();

// The index of the track that the providers hand out next: the first after
// the current one that they have not moved past; the count when none is left.
NSInteger nextIndex(const Session* session);
// Provider work on the session: hands out the track at `at` (moving the
// providers past it), or nil when there is none there.
Ref<> handOut(Session* session, NSInteger at);

// The app delegate's view-controller chain ends at `session`.
Ref<> makeAppDelegate(id session);

}  // namespace musi
