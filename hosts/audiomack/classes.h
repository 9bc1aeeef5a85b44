// The storage of the Audiomack app's classes, shared by the files that define them.
#pragma once

#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace audiomack {

// AMSong
struct Song : objc_object {
  Ref<NSString> itemId;  // the catalogue id: equal songs have equal ids
  Ref<NSString> title;
  Ref<NSString> artist;
  Ref<NSString> image;  // the artwork's URL, also its key in the image cache
  hosts::TrackInfo info;
};

// AMNowPlayingViewController
struct NowPlaying : objc_object {
  hosts::PlayOrder songs;     // the queue, in play order; lookupIndex is its current song
  long displayRefreshes = 0;  // how often "songChanged" redrew the screen
  long songLookups = 0;       // songAtIndex: calls
};

Class songClass();
Class nowPlayingClass();

void registerSongClass();
void registerNowPlayingClass();

// Makes the controller the one that sharedInstance answers; clears that if
// it is still `controller`.
void setSharedNowPlaying(id controller);
void clearSharedNowPlaying(id controller);

}  // namespace audiomack
