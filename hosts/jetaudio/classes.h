// The storage of the jetAudio app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/NSString.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace jetaudio {

// JAudioTrack: a track of the library, with its tags.
struct Track : objc_object {
  Ref<NSString> title;
  Ref<NSString> artist;
  hosts::TrackInfo info;  // the same, as C++ text
};

// JAudioPlayer: the player, its queue and the current position.
struct Player : objc_object {
  hosts::PlayOrder tracks;  // the queue; none current before the first play
  int32_t numTracks = 0;    // the count as of the last queueChanged
  Ref<> mDefArtwork;        // the picture shown for a track without one
};

Class trackClass();
Class playerClass();

// Registration of each class (registerClasses() runs them once).
void registerTrackClass();
void registerPlayerClass();

// What the tracks' getArtworkWithSize: gives from now on (process-wide, as
// the app's artwork reader is).
extern std::atomic<bool> gTracksHaveArtwork;

}  // namespace jetaudio
