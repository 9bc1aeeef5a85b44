// The storage of the VOX app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace vox {

// VOXQueueItem: a track of the queue.
struct QueueItem : objc_object {
  Ref<NSString> name;
  Ref<NSString> artist;
  Ref<NSString> artworkURL;
  hosts::TrackInfo info;  // name and artist as C++ text
};

// VOXPlayerQueue: the play queue and its current item.
struct PlayerQueue : objc_object {
  hosts::PlayOrder items;           // in play order, with the current item
  std::atomic<int> nilRemovals{0};  // removeItem: calls given nil
};

// VOXImageFetcher: what to fetch (a URL).
struct ImageFetcher : objc_object {
  Ref<> url;  // NSURL, or nil
};

// HNKCache: the app's image cache.
struct ImageCache : objc_object {
  std::atomic<hosts::ArtworkMode> mode{hosts::ArtworkMode::kOk};  // for fetches from now on
};

Class queueItemClass();
Class playerQueueClass();

void registerQueueItemClass();
void registerPlayerQueueClass();
void registerImageClasses();

// The shared cache, borrowed.
ImageCache* sharedCache();

}  // namespace vox
