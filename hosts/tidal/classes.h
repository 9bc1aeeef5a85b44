// The storage of the TIDAL app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace tidal {

// _TtC4WiMP13PlayQueueItem: one entry of the play queue.
struct Item : objc_object {
  Ref<NSString> itemId;           // unique per entry: equal items are the same entry
  Ref<NSString> title;            // title
  Ref<NSString> artistTitle;      // artistTitle
  long long albumId = 0;          // albumId
  Ref<NSString> imageResourceId;  // imageResourceId: the album cover's resource
  hosts::TrackInfo info;          // the same, as C++ text
};

// _TtC4WiMP16PlayQueueManager
struct PlayQueueManager : objc_object {
  hosts::PlayOrder items;  // in play order; currentPosition -1 before the first play
  int changes = 0;         // playQueueDidChange calls so far
  // nextItem answers a new item object each time, equal to the entry (same
  // itemId) but never the same object.
  bool freshNextItems = false;
};

Class itemClass();
// A new item object for the same entry: equal (isEqual:) but not identical.
Ref<> copyItem(id item);
Class managerClass();
Class imageServiceClass();

// Registration of each class (registerClasses() runs them once).
void registerItemClasses();
void registerManagerClass();
void registerImageServiceClass();

// The manager that sharedInstance gives (the one made at launch); clearing
// leaves another app's manager in place.
void setSharedManager(id manager);
void clearSharedManager(id manager);
// What image services answer from now on.
void setImageMode(hosts::ArtworkMode mode);
// The album cover's picture seed of an album id and resource id; empty when unknown.
std::string coverSeed(long long albumId, const std::string& resourceId);

}  // namespace tidal
