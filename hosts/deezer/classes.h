// The storage of the Deezer app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "objc/objc.h"

namespace deezer {

// currentTrackIndex while no track is current: every bit set, so that the
// index after it wraps round to the first track.
inline constexpr uint64_t kNoTrack = UINT64_MAX;

// DeezerTrack
struct Track : objc_object {
  Ref<NSString> trackID;     // the catalogue id
  Ref<NSString> title;       // title
  Ref<NSString> artistName;  // artistName
  Ref<> illustrations;       // NSArray of one DeezerIllustration
  Ref<> nowPlayingArtwork;   // DZRNowPlayingArtwork
  hosts::TrackInfo info;     // the same, as C++ text
};

// _TtC6Deezer18DeezerIllustration: a cover the illustration manager loads.
struct Illustration : objc_object {
  std::string seed;  // what the picture is drawn from
};

// DZRNowPlayingArtwork: the lock screen's picture of a track, drawn at any size.
struct NowPlayingArtwork : objc_object {
  std::string seed;
};

// DZRPlaybackQueuer (and its subclass DZRMyMusicShuffleQueuer)
struct Queuer : objc_object {
  Ref<> tracks;                     // ivar _tracks: NSArray of tracks in play order
  uint64_t current = kNoTrack;      // currentTrackIndex
  std::vector<uint64_t> fetchMore;  // arguments of fetchMoreTracksIfNeeded... so far
};

// DZRAudioPlayer
struct AudioPlayer : objc_object {
  Ref<> queuer;
};

Class trackClass();
Class queuerClass();
Class shuffleQueuerClass();
Class audioPlayerClass();
Class illustrationManagerClass();

// Registration of each class, in dependency order (registerClasses() runs them once).
void registerTrackClasses();
void registerQueuerClasses();
void registerIllustrationManagerClass();

// The process's one player (DZRAudioPlayer's sharedPlayer), borrowed.
AudioPlayer* sharedPlayer();
// What the illustration manager does with the requests made from now on.
void setIllustrationMode(hosts::ArtworkMode mode);

}  // namespace deezer
