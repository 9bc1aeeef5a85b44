// The jetAudio app, simulated: its player with the play queue, its tracks,
// and a driver that acts as its user.
//
//   jetaudio::registerClasses();          // once per process, before anything else
//   jetaudio::JetAudioHost app;
//   app.launch();                         // the app makes its player: [[JAudioPlayer alloc] init]
//   app.enqueue({"So What", "Miles Davis"});
//   app.play(0);                          // -> [player playTrack:0]
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   JAudioPlayer (instances)
//     init                                 "@@:"    an empty queue; its default artwork
//     getNumTracks                         "i@:"    the count as of the last queueChanged
//     getQueue                             "@@:"    NSArray of tracks, in play order
//     getCurTrack                          "i@:"    -1 until the first playTrack:
//     playTrack:                           "v@:i"   makes that track current (nothing for
//                                                   an index outside the queue)
//     addTracks:atIndex:                   "v@:@i"  NSArray of tracks, then queueChanged
//     moveTrackFrom:to:                    "v@:ii"  then queueChanged
//     removeTrackWithTrack:                "v@:i"   removes the track at that index (nothing
//                                                   outside the queue), then queueChanged
//     setShuffle:                          "v@:B"   reorders (a fixed shuffle, the current
//                                                   track first) or restores, then queueChanged
//     queueChanged                         "v@:"    the player takes in its new queue
//                                                   (counts it again)
//     notifyChangeTrackInfo:byEngine:      "v@:@i"  a track's tags changed (the track, the
//                                                   engine that read them)
//     ivar mDefArtwork                     "@"      the default picture (UIImage)
//   The current track keeps playing through every edit; removing it makes the
//   one that takes its place current (or, at the end, none: -1).
//
//   JAudioTrack (instances)
//     getTitle, getArtist                  "@@:"    NSString
//     getArtworkWithSize:                  "@@:{CGSize=dd}"  the track's picture at that size
//                                                   in points, at once; nil after `artwork nil`
//
// Threading: the player belongs to the main thread.
#pragma once

#include <string>
#include <vector>

#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order_driver.h"
#include "hosts/kit/registered_app.h"
#include "objc/objc.h"

namespace jetaudio {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("jetaudio");

// What the player's default artwork is drawn from, and its size in points.
inline constexpr const char* kDefaultArtworkSeed = "jetAudio\ndefault artwork";
inline constexpr double kDefaultArtworkPoints = 100.0;

// Registers the app's classes (once; later calls do nothing).
void registerClasses();

Ref<> makeTrack(const hosts::TrackInfo& track);
hosts::TrackInfo trackInfo(id track);

class JetAudioHost : public hosts::PlayOrderDriver {
 public:
  JetAudioHost();

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  void launch() override;

  // ok gives pictures; nil, fail and never leave the tracks without one (the
  // tracks answer at once, so nothing can stay unanswered).
  void setArtworkMode(hosts::ArtworkMode mode) override;

  // The app's own steps.
  // Makes `count` more players (each through init); the app keeps them.
  void addPlayers(int count);
  // Makes one more player (through init) with those tracks queued, and lets
  // go of it at once: it lives on only where something else holds it.
  Weak<> addPlayerAndLetGo(const std::vector<hosts::TrackInfo>& tracks);
  // New tags for the current track, which the player is told of.
  hosts::StepResult retag(const hosts::TrackInfo& tags);
  // Puts a track at the end of the main player's queue without queueChanged:
  // the player's count (getNumTracks) leaves it out until the next one.
  void queueUncounted(const hosts::TrackInfo& track);

  // The main player, and every player the app made (the main one first).
  id player() const { return players_.empty() ? nil : players_.front().get(); }
  const std::vector<Ref<>>& players() const { return players_; }
  // A new player, as the app makes one.
  static Ref<> makePlayer();

 protected:
  const hosts::PlayOrder* playOrder() const override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  hosts::StepResult setShuffle(bool on) override;

 private:
  std::vector<Ref<>> players_;
};

}  // namespace jetaudio
