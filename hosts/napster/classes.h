// The storage of the Napster app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace napster {

// RHArtist
struct Artist : objc_object {
  Ref<NSString> name;
};

// RHAlbum
struct Album : objc_object {
  std::string seed;  // what its cover is drawn from
};

// RHTrack
struct Track : objc_object {
  Ref<NSString> name;
  Ref<> artist;           // RHArtist
  Ref<> album;            // RHAlbum
  hosts::TrackInfo info;  // as C++ text
};

// RHPlayableEntity: what a queue item plays (a track, or something else).
struct PlayableEntity : objc_object {
  Ref<> track;  // RHTrack, or nil (an entity that is not a track)
};

// RHPlayQueueItem
struct QueueItem : objc_object {
  Ref<> entity;           // RHPlayableEntity, or nil (an item with nothing to play)
  hosts::TrackInfo info;  // what the queue shows for it
};

// RHImageProvider
struct ImageProvider : objc_object {
  std::atomic<hosts::ArtworkMode> mode{hosts::ArtworkMode::kOk};
};

// RHPlayerController
struct PlayerController : objc_object {
  hosts::PlayOrder items;  // RHPlayQueueItem, in play order; none current before the first play
  Ref<> imageProvider;
  int nowPlayingUpdates = 0;  // updateNowPlayingState calls so far
};

// RHAppDelegate
struct AppDelegate : objc_object {
  Ref<> playerController;
};

Class playerControllerClass();
Class appDelegateClass();

// Registration of each class (registerClasses() runs them once).
void registerCatalogClasses();
void registerPlayerClasses();

// The app delegate that RHAppDelegateRouter hands out; clearing leaves
// another app's delegate in place.
void setRoutedAppDelegate(id delegate);
void clearRoutedAppDelegate(id delegate);
// A new image provider.
Ref<> makeImageProvider();

}  // namespace napster
