// The Podcasts app, simulated: its app delegate, its shared playback queue
// controller with the manifest of episodes, and a driver that acts as its user.
//
//   podcasts::registerClasses();           // once per process, before anything else
//   podcasts::PodcastsHost app;
//   app.launch();                          // the delegate's launch makes the shared controller
//   app.enqueue({"The Daily", "The New York Times"});   // title, subtitle
//   app.play(0);                           // -> "IMPlayerManifestDidChange"
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   MTAppDelegate_Shared
//     application:didFinishLaunchingWithOptions:  "B@:@@"  makes the shared controller
//   MTPlaybackQueueController
//     sharedInstance (class method)        "@@:"     made on first use, through init
//     init                                 "@@:"     makes its manifest
//     manifest, compositeManifest          "@@:"     the manifest played from; with `manifest
//                                                    composite` the controller does not answer
//                                                    `manifest` and compositeManifest is the one
//                                                    played from, else compositeManifest is
//                                                    another manifest with episodes of its own
//     nowPlayingInfoCenter:removeItemAtOffset:  "B@:@q"  removes the episode at that index of
//                                                    the manifest; NO when there is none
//     removeItemWithContentID:             "B@:@"    removes the episode of that identifier
//     respondsToSelector:                  answers the two removals as `removal` says
//                                                    (offset: both; content: the second;
//                                                    none: neither; refuse: both, answering NO)
//   A selector that the controller does not answer (`manifest` with `manifest composite`, a
//   removal that `removal` leaves out) raises NSInvalidArgumentException when sent anyway.
//   MTPlayerManifest
//     currentIndex "q@:" (NSNotFound: none), count "Q@:", objectAtIndex: "@@:Q",
//     upNextManifest "@@:" (an MTUpNextManifest answering count "Q@:"),
//     isPlayingFromUpNext "B@:",
//     setCurrentIndex: "v@:q", appendEpisode: "v@:@", insertEpisode:atIndex: "v@:@Q",
//     moveEpisodeAtIndex:toIndex: "v@:QQ", setUpNextSize: "v@:Q", setPlayingFromUpNext: "v@:B"
//   Every change of the manifest (those setters, and every removal) posts
//   "IMPlayerManifestDidChange" from the manifest on the default center.
//   MTEpisode
//     title, subtitle, contentItemIdentifier   "@@:"
//     retrieveArtwork:withSize:            "v@:@?{CGSize=dd}"  calls the block ("v@?@") later on
//                                                    the download thread with the episode's
//                                                    picture, that many points at the screen's
//                                                    scale, or nil
//     isEqual: "B@:@" (same identifier), hash "Q@:"
//
// Threading: the controller and manifest belong to the main thread; artwork
// is delivered on the download thread (hosts/kit/image_service.h).
#pragma once

#include <string>
#include <vector>

#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order_driver.h"
#include "hosts/kit/registered_app.h"
#include "objc/objc.h"

namespace podcasts {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("podcasts");

// Which removal selectors the controller answers, and how.
enum class Removal {
  kOffset,   // both; nowPlayingInfoCenter:removeItemAtOffset: and removeItemWithContentID:
  kContent,  // removeItemWithContentID: only
  kNone,     // neither
  kRefuse,   // both, and both answer NO
};

// Registers the app's classes (once; later calls do nothing).
void registerClasses();

// A new episode (MTEpisode): the track's title, and its artist as the subtitle.
Ref<> makeEpisode(const hosts::TrackInfo& track);
hosts::TrackInfo episodeInfo(id episode);

class PodcastsHost : public hosts::PlayOrderDriver {
 public:
  PodcastsHost();
  ~PodcastsHost() override;

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  // The app delegate finishes launching, which makes the shared controller.
  void launch() override;

  // Podcasts plays episodes in their order: shuffle always fails.
  hosts::StepResult shuffle(bool on) override;
  void setArtworkMode(hosts::ArtworkMode mode) override;

  // The app's own steps.
  hosts::StepResult stop();  // no current episode
  hosts::StepResult setUpNextSize(long size);
  hosts::StepResult setPlayingFromUpNext(bool on);
  void setCompositeManifest(bool composite);
  // Puts episodes into the other manifest (compositeManifest while the
  // controller also answers manifest), with the first of them current.
  hosts::StepResult fillOtherManifest(const std::vector<hosts::TrackInfo>& episodes);
  void setRemoval(Removal removal);

  // The app's objects.
  id controller() const;
  id manifest() const;
  id appDelegate() const { return delegate_; }
  // Whether the shared controller existed when the delegate's own launch code ran.
  bool controllerMadeBeforeLaunchCode() const;
  // How the controller's removals were called: counts, and the last offset and center.
  int offsetRemovals() const;
  int contentRemovals() const;
  long long lastOffset() const;
  id lastCenter() const;
  // The app lets go of its shared controller (it is deallocated unless held elsewhere).
  void releaseController();

 protected:
  // Steps fail, naming themselves, until the app has launched.
  hosts::StepResult ready(const char* step) const override;
  // The manifest's episodes; null until the app has launched.
  const hosts::PlayOrder* playOrder() const override;
  hosts::StepResult appendTrack(const hosts::TrackInfo& track) override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;

 private:
  Ref<> delegate_;
};

}  // namespace podcasts
