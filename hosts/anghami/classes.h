// The storage of the Anghami app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace anghami {

// ANGSong
struct Song : objc_object {
  Ref<NSString> songId;      // the catalogue id: equal songs have equal ids
  Ref<NSString> title;       // shown as the title
  Ref<NSString> artistName;  // shown as the artist
  hosts::TrackInfo info;     // the same, as C++ text
};

// ANGImageDownloadSpec: what to download, and where it sits in the cache.
struct ImageDownloadSpec : objc_object {
  Ref<NSString> cacheKey;  // the song's id and the size
  std::string seed;        // what the song's picture is drawn from
  NSInteger size = 0;      // in points
};

// ANGPlayQueue
struct PlayQueue : objc_object {
  hosts::PlayOrder songs;  // in play order, with the current song
};

// ANGImageDownloader
struct ImageDownloader : objc_object {
  std::mutex lock;                                                // guards cache
  std::map<std::string, Ref<>> cache;                             // cache key -> UIImage
  std::atomic<hosts::ArtworkMode> mode{hosts::ArtworkMode::kOk};  // for requests from now on
};

Class songClass();
Class specClass();
Class playQueueClass();
Class playQueueSingletonClass();
Class imageDownloaderClass();

// Registration of each class, in dependency order (registerClasses() runs them once).
void registerSongClasses();
void registerPlayQueueClasses();
void registerImageDownloaderClass();

// The current play queue (PlayQueueSingleton's), borrowed.
id currentPlayQueue();
void setCurrentPlayQueue(id queue);
// The shared downloader, borrowed.
ImageDownloader* sharedDownloader();

}  // namespace anghami
