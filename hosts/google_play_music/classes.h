// The storage of the Google Play Music app's classes, shared by the files
// that define them.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/google_play_music/google_play_music_host.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace google_play_music {

// GPMTrack
struct Track : objc_object {
  Ref<NSString> trackId;      // equal tracks have equal ids
  Ref<NSString> title;        // title
  Ref<NSString> albumArtist;  // albumArtistString
  Ref<NSString> albumArtURL;  // albumArtURLString
  hosts::TrackInfo info;      // as C++ text
};

// MusicQueueManager
struct QueueManager : objc_object {
  hosts::PlayOrder tracks;            // in play order; currentTrackIndex -1 before the first play
  HasNext hasNext = HasNext::kQueue;  // what hasNext answers
  long removalsPastTheEnd = 0;        // removeTrackAtIndex: calls with no track there
};

// GPMImageFetcher
struct ImageFetcher : objc_object {
  std::atomic<hosts::ArtworkMode> mode{hosts::ArtworkMode::kOk};
  std::mutex lock;                   // guards the members below
  std::vector<Ref<>> sequences;      // the operation sequences of the requests so far
  std::vector<long long> qualities;  // and their qualities
};

// GPMAppServiceManager
struct AppServiceManager : objc_object {
  Ref<> imageFetcher;
};

// GPMAppDelegate
struct AppDelegate : objc_object {
  Ref<> musicQueueManager;
  Ref<> appServiceManager;
};

Class trackClass();
Class queueManagerClass();
Class appDelegateClass();
Class appServiceManagerClass();
Class imageFetcherClass();

// Registration of each class (registerClasses() runs them once).
void registerTrackClass();
void registerQueueManagerClass();
void registerServiceClasses();

// The cover seed of an album art URL; empty when the URL is unknown.
std::string coverSeedOf(const std::string& url);
void addCover(const std::string& url, const std::string& seed);

}  // namespace google_play_music
