// The Deezer app, simulated: its player and playback queuers, tracks and
// illustration manager, and a driver that acts as its user.
//
//   deezer::registerClasses();              // once per process, before anything else
//   deezer::DeezerHost app;                 // the player's queuer becomes a new, empty one
//   app.enqueue({"Da Funk", "Daft Punk"});  // -> [queuer addPlayables:@[track]]
//   app.play(0);                            // -> [queuer setCurrentTrackIndex:0]
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   DZRAudioPlayer
//     sharedPlayer (class method)          "@@:"     the one player
//     queuer, setQueuer:                   "@@:" / "v@:@"  the playback queuer in use
//
//   DZRPlaybackQueuer (instances)
//     ivar _tracks                         "@"       NSArray of tracks, in play order
//     tracks, setTracks:                   "@@:" / "v@:@"  the array of _tracks
//     currentTrackIndex                    "Q@:"     unsigned; all bits set while no track is
//                                                    current (so the index after it is 0)
//     setCurrentTrackIndex:                "v@:Q"
//     resetTrackIndex                      "v@:"     back to the first track (none if empty)
//     clearQueue                           "v@:"     no tracks, none current
//     addPlayables:                        "v@:@"    NSArray of tracks, at the end
//     insertPlayables:atIndex:             "v@:@Q"
//     removePlayableAtIndex:               "v@:Q"
//     movePlayableAtIndex:toIndex:         "v@:QQ"
//     replacePlayables:shuffledTracksIDs:currentTrackIndex:  "v@:@@Q"
//                                                    new tracks (NSArray), the order to play
//                                                    them in (NSArray of trackID strings, or
//                                                    nil for the given order) and the index of
//                                                    the track to make current among the given
//                                                    tracks; it becomes current wherever that
//                                                    order puts it
//     fetchMoreTracksIfNeededAfterSelectTrackAtIndex:  "v@:Q"  loads more of a radio (nothing
//                                                    visible here; the calls are recorded)
//   Edits keep the current track current wherever it moves; removing it makes
//   the track that takes its place current.
//   DZRMyMusicShuffleQueuer: a subclass, the queuer of a shuffled queue; it
//     overrides setTracks: with its own (which does not call the base class's).
//
//   DeezerTrack (instances)
//     trackID, title, artistName           "@@:"     NSString
//     illustrations                        "@@:"     NSArray of one _TtC6Deezer18DeezerIllustration
//     nowPlayingArtwork                    "@@:"     DZRNowPlayingArtwork
//   DZRNowPlayingArtwork
//     imageWithSize:                       "@@:{CGSize=dd}"  the track's lock-screen picture (not
//                                                    its cover), at that size in points, at once
//
//   _TtC6Deezer19IllustrationManager (class methods)
//     fetchImageFor:size:effect:success:failure:  "@@:@{CGSize=dd}@@?@?"
//                                                    an illustration, a size in points, an effect
//                                                    (ignored), a success block taking the
//                                                    illustration and the UIImage ("v@?@@") and a
//                                                    failure block taking an error ("v@?@", may be
//                                                    nil); returns a request id (NSString); calls
//                                                    one of the blocks later on the download
//                                                    thread (failure for a nil illustration)
//
// Threading: the player and queuers belong to the main thread; the
// illustration manager calls back on the download thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/kit/app_driver.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "hosts/kit/registered_app.h"
#include "objc/objc.h"
#include "uikit/pixels.h"

namespace deezer {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("deezer");

// Registers the app's classes (once; later calls do nothing).
void registerClasses();

// A new track object (DeezerTrack).
Ref<> makeTrack(const hosts::TrackInfo& track);
// The title and artist of a track object.
hosts::TrackInfo trackInfo(id track);
// The pixels of a track's lock-screen picture (nowPlayingArtwork) at that size.
uikit::Pixels nowPlayingPixels(const hosts::TrackInfo& track, uint32_t width, uint32_t height);

class DeezerHost : public hosts::AppDriver {
 public:
  // Registers the classes if needed and gives the shared player a new, empty queuer.
  DeezerHost();
  ~DeezerHost() override;

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  void launch() override;

  void setArtworkMode(hosts::ArtworkMode mode) override;

  // The app's own steps.
  // The same tracks again, with the track at `index` current.
  hosts::StepResult replace(long index);
  hosts::StepResult clear();
  hosts::StepResult restart();

  std::vector<hosts::TrackInfo> queue() const override;
  long currentIndex() const override;

  // The queuer this app gave the player last (the one in use, unless
  // another app object has replaced it since).
  id queuer() const;
  // The arguments of fetchMoreTracksIfNeededAfterSelectTrackAtIndex: so far.
  std::vector<uint64_t> fetchMoreCalls() const;

 protected:
  long count() const override;
  hosts::StepResult appendTrack(const hosts::TrackInfo& track) override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  // On: the player gets a DZRMyMusicShuffleQueuer with the tracks shuffled
  // (the current one first) through setTracks:. Off: a DZRPlaybackQueuer
  // with the order from before, the same track current.
  hosts::StepResult setShuffle(bool on) override;

 private:
  Ref<> player_;
  Ref<> queuer_;            // the queuer this app gave the player last
  hosts::PlayOrder order_;  // the tracks as last shuffled, with the order to restore
};

}  // namespace deezer
