// The storage of the Spotify app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace spotify {

// SPTPlayerTrack
struct Track : objc_object {
  Ref<NSString> uri;      // equal tracks have equal URIs
  Ref<NSString> title;    // trackTitle
  Ref<NSString> artist;   // artistTitle
  Ref<> coverArtURL;      // NSURL of the cover
  hosts::TrackInfo info;  // the same, as C++ text
};

// SPTPlayerState: what the player was doing at one moment.
struct PlayerState : objc_object {
  Ref<> track;   // the current track, or nil
  Ref<> future;  // NSArray: upcoming, in play order
  Ref<> queued;  // NSArray: the queued part of `future` (its first elements)
  Ref<> past;    // NSArray
  bool shuffling = false;
};

// SPTPlayerImpl
struct Player : objc_object {
  hosts::PlayOrder context;       // the context's tracks; none current at first
  std::vector<Ref<>> queued;      // "add to queue" tracks, to play next
  Ref<> state;                    // the latest SPTPlayerState
  std::vector<Weak<>> observers;  // in the order added; never kept alive
};

// SPTQueueViewModelDataSource
struct DataSource : objc_object {
  Ref<> futureTracks;  // NSArray: the queued tracks, which play next
  Ref<> upNextTracks;  // NSArray: the context's upcoming tracks after them
};

// SPTQueueViewModelImplementation
struct QueueViewModel : objc_object {
  Ref<> _player;                     // the player (an ivar the runtime can find by name)
  Ref<> dataSource;                  // what the queue screen shows
  bool updatesEnabled = false;       // whether state changes refresh dataSource
  std::atomic<bool> stubbed{false};  // the model's own work switched off (measurements)
};

// SPTQueueInteractorImplementation
struct QueueInteractor : objc_object {
  Ref<> target;  // the queue view model
};
// SPTRemoteControlDelegateImplementation
struct RemoteControlDelegate : objc_object {
  Ref<> queueInteractor;
  Ref<> queueService;
};
// SPTQueueServiceImplementation
struct QueueService : objc_object {
  Ref<> imageLoaderFactory;
};
// SPTGLUEImageLoader
struct ImageLoader : objc_object {
  Ref<> sourceIdentifier;  // who asked for this loader
};
// SpotifyAppDelegate
struct AppDelegate : objc_object {
  Ref<> remoteControlDelegate;
};
// SPBarViewController
struct BarViewController : objc_object {
  bool viewLoaded = false;
};
// GaiaLocalAudioSessionController
struct AudioSessionController : objc_object {
  std::atomic<int> stateChanges{0};  // calls of its own player:stateDidChange:fromState:
};

Class trackClass();
Class playerStateClass();
Class playerClass();
Class dataSourceClass();
Class queueViewModelClass();

void registerTrackClasses();
void registerPlayerClasses();
void registerQueueViewModelClasses();
void registerServiceClasses();

// Gives a new player its first state (nothing playing).
void initialState(id player);

// The image loaders' catalogue: the seed of the picture behind each cover URL.
void addCover(const std::string& url, const std::string& seed);
bool findCover(const std::string& url, std::string* seed);
// What the app's image loaders do with requests from now on.
void setLoaderMode(hosts::ArtworkMode mode);

}  // namespace spotify
