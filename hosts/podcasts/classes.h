// The storage of the Podcasts app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "hosts/podcasts/podcasts_host.h"
#include "objc/objc.h"

namespace podcasts {

// MTEpisode
struct Episode : objc_object {
  Ref<NSString> title;
  Ref<NSString> subtitle;
  Ref<NSString> identifier;  // contentItemIdentifier: equal episodes have equal identifiers
  hosts::TrackInfo info;     // the same, as C++ text
};

// MTUpNextManifest: the episodes the user put up next (only their number here).
struct UpNextManifest : objc_object {
  NSUInteger size = 0;
};

// MTPlayerManifest: the ordered episodes to play and the current one (the
// app's currentIndex is NSNotFound where the order's is -1).
struct Manifest : objc_object {
  hosts::PlayOrder episodes;
  Ref<> upNext;  // MTUpNextManifest
  bool playingFromUpNext = false;
};

// MTPlaybackQueueController
struct PlaybackQueueController : objc_object {
  Ref<> manifest;  // the manifest the app plays from
  // Another manifest object, with episodes of its own: what compositeManifest
  // answers while the controller also answers manifest.
  Ref<> otherManifest;
  std::atomic<bool> composite{false};  // answers only compositeManifest
  std::atomic<Removal> removal{Removal::kOffset};
  std::atomic<int> offsetRemovals{0};     // calls of nowPlayingInfoCenter:removeItemAtOffset:
  std::atomic<int> contentRemovals{0};    // calls of removeItemWithContentID:
  std::atomic<long long> lastOffset{-1};  // the offset it was last given
  Ref<> lastCenter;                       // and the now-playing center (main thread)
};

// MTAppDelegate_Shared
struct AppDelegate : objc_object {
  bool controllerBeforeLaunchCode =
      false;  // the shared controller existed when its launch code ran
};

Class episodeClass();
Class manifestClass();
Class controllerClass();
Class appDelegateClass();

void registerEpisodeClasses();
void registerControllerClasses();

// Posts "IMPlayerManifestDidChange" from the manifest on the default center.
void manifestChanged(id manifest);
// Removes the episode at `index` of the manifest (posting the change); false when there is none.
bool removeEpisodeAt(Manifest* manifest, NSInteger index);

// What episodes' artwork requests do from now on.
void setEpisodeArtworkMode(hosts::ArtworkMode mode);

// The shared controller, or nil while none was made (borrowed).
id sharedControllerIfMade();
// The app lets go of its shared controller.
void forgetSharedController();

}  // namespace podcasts
