// The storage of the SoundCloud app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace soundcloud {

// SCTrackItem
struct TrackItem : objc_object {
  Ref<NSString> title;
  Ref<NSString> artistName;
  Ref<> artworkURL;  // NSURL
  hosts::TrackInfo info;
};

// PlaybackService
struct Service : objc_object {
  hosts::PlayOrder items;               // in play order, with the current item
  std::vector<std::string> preloaded;   // the titles of the items preloaded so far, in order
  std::vector<NSInteger> interactions;  // the arguments of nextItemWithInteraction:, in order
};

// _TtC2UI11ImageLoader
struct ImageLoader : objc_object {};

Class trackItemClass();
Class serviceClass();
Class imageLoaderClass();

void registerTrackItemClass();
void registerServiceClass();
void registerImageLoaderClass();
// The app lets go of its shared service; sharedInstance makes a new one.
void releaseSharedService();

// What the image loaders do with the requests made from now on.
void setLoaderMode(hosts::ArtworkMode mode);

}  // namespace soundcloud
