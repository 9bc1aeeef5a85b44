// The Google Play Music app, simulated: its app delegate, queue manager,
// tracks and image fetcher, and a driver that acts as its user.
//
//   google_play_music::registerClasses();      // once per process, before anything else
//   google_play_music::GooglePlayMusicHost app;  // the delegate becomes UIApplication's
//   app.enqueue({"Clocks", "Coldplay"});      // -> [manager addTracks:@[track]]
//   app.play(0);                              // -> playTrackAtIndex: ->
//                                             //    updateCurrentTrackAndIndex
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   GPMAppDelegate (UIApplication's delegate)
//     musicQueueManager                    "@@:"     MusicQueueManager
//     appServiceManager                    "@@:"     GPMAppServiceManager
//   GPMAppServiceManager
//     imageFetcher                         "@@:"     GPMImageFetcher
//
//   MusicQueueManager
//     tracks                               "@@:"     NSArray of GPMTrack, in play order
//     currentTrackIndex                    "q@:"     -1 before the first play
//     hasNext                              "B@:"     whether a track follows the current one
//                                                    (before the first play: any track); with
//                                                    `has-next always` YES and `has-next never`
//                                                    NO whatever the queue holds (the app's own
//                                                    idea of what follows, which can disagree)
//     addTracks:                           "v@:@"    NSArray, at the end
//     insertTracks:atIndex:                "v@:@q"
//     moveTrackAtIndex:toIndex:            "v@:qq"
//     removeTrackAtIndex:                  "v@:q"    then updateCurrentTrackAndIndex; an
//                                                    index with no track is counted and
//                                                    raises NSRangeException, as the app's
//                                                    array does
//     playTrackAtIndex:                    "v@:q"    then updateCurrentTrackAndIndex
//     playNextTrack, playPreviousTrack     "v@:"     then updateCurrentTrackAndIndex
//     setShuffleEnabled:                   "v@:B"    reorders the queue (the current track
//                                                    first) or restores the order, then
//                                                    updatePlayState
//     updateCurrentTrackAndIndex           "v@:"     the app's own refresh of the current track
//     updatePlayState                      "v@:"     the app's own refresh of the play state
//   Edits keep the current track current wherever it moves (adding, inserting
//   and moving run neither refresh); removing the current track makes the one
//   that takes its place current.
//
//   GPMTrack
//     title, albumArtistString, albumArtURLString  "@@:"  NSString
//     isEqual: "B@:@", hash "Q@:"                    the same catalogue track
//
//   GPMOperationSequence: new
//   GPMImageFetcher
//     fetchImageWithURL:size:quality:operationSequence:completionHandler:
//                                          "@@:@{CGSize=dd}q@@?"
//                                                    an NSURL, a size in points, a quality, an
//                                                    operation sequence and a block taking one
//                                                    UIImage ("v@?@"); returns the request's
//                                                    operation (the sequence); calls the block
//                                                    later on the download thread with the
//                                                    picture, or nil (failed load, unknown URL)
//
// Threading: the queue manager belongs to the main thread; the image fetcher
// calls back on the download thread.
#pragma once

#include <string>
#include <vector>

#include "hosts/kit/app_delegate.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order_driver.h"
#include "hosts/kit/registered_app.h"
#include "objc/objc.h"

namespace google_play_music {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("google_play_music");

// Registers the app's classes (once; later calls do nothing).
void registerClasses();

// A new track object (GPMTrack). Tracks made from the same title and artist are equal.
Ref<> makeTrack(const hosts::TrackInfo& track);
// The title and artist of a track object.
hosts::TrackInfo trackInfo(id track);

// What the queue manager's hasNext answers.
enum class HasNext {
  kQueue,   // whether a track follows the current one in `tracks`
  kAlways,  // YES, also after the last track
  kNever,   // NO, also when a track follows
};

class GooglePlayMusicHost : public hosts::PlayOrderDriver {
 public:
  // The delegate with its queue manager and services becomes UIApplication's
  // delegate, until the driver goes.
  GooglePlayMusicHost();

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  void setArtworkMode(hosts::ArtworkMode mode) override;

  id queueManager() const { return manager_; }
  // What hasNext answers from now on.
  void setHasNext(HasNext answer);
  // How many removeTrackAtIndex: calls named an index with no track.
  long removalsPastTheEnd() const;
  id appDelegate() const { return delegate_.get(); }
  // The image fetcher's requests so far: their operation sequences and qualities.
  std::vector<Ref<>> fetchSequences() const;
  std::vector<long long> fetchQualities() const;

 protected:
  const hosts::PlayOrder* playOrder() const override;
  hosts::StepResult appendTrack(const hosts::TrackInfo& track) override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult playNext() override;
  hosts::StepResult playPrevious() override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  hosts::StepResult setShuffle(bool on) override;

 private:
  hosts::AppDelegate delegate_;
  Ref<> manager_;
  Ref<> fetcher_;
};

}  // namespace google_play_music
