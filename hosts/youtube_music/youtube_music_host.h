// The YouTube Music app, simulated: its queue controller, videos with their
// thumbnails, its image service, and a driver that acts as its user.
//
//   youtube_music::registerClasses(youtube_music::PlaySelector::kLong);  // once per process
//   youtube_music::YouTubeMusicHost app;
//   app.launch();                        // the app makes its controller: init runs commonInit
//   app.setThumbnailHeights({90, 120, 360});
//   app.enqueue({"Midnight City", "M83"});
//   app.play(0);                         // the play selector of the variant
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   YTMQueueController (instances)
//     init                                  "@@:"      runs commonInit
//     commonInit                            "v@:"      the controller's own set-up
//     dealloc                               "v@:"      its own clean-up, then NSObject's
//     queueCount, nowPlayingIndex           "q@:"      nowPlayingIndex -1 while nothing plays
//     nextVideoIndex                        "q@:"      nowPlayingIndex + 1
//     nextVideo                             "@@:"      nextVideoWithAutoplay: hasAutoplayVideo
//                                                      (missing in NextVideo::kMissing)
//     hasAutoplayVideo                      "B@:"      an autoplay video is set and queue
//                                                      extension is on
//     nextVideoWithAutoplay:                "@@:B"     the video at nextVideoIndex; past the
//                                                      end, the autoplay video when YES; or nil
//     videoAtIndex:                         "@@:q"     nil outside the queue
//     addQueueItems:numItemsToReveal:atIndex: "B@:@qq" NSArray of videos inserted at the index
//                                                      (0 to queueCount); NO when it is outside
//     removeVideoAtIndex:                   "v@:q"     nothing outside the queue
//     moveItemAtIndexPath:toIndexPath:      "v@:@@"    rows of section 0
//     automixController:didRemoveRenderersAtIndexes:           "v@:@@"   NSIndexSet
//     automixController:didInsertRenderersAtIndexes:response:  "v@:@@@"  NSIndexSet, NSArray
//                                                      of videos (one per index, ascending)
//     setAutoExtendPlaybackQueueEnabled:    "v@:B"
//     setAutoplayVideo:                     "v@:@"     nil removes it
//     setShuffleEnabled:                    "v@:B"     then runs updateMDXPlaybackOrder
//     updateMDXPlaybackOrder                "v@:"      shuffles (a fixed shuffle, the playing
//                                                      video first) or restores the order
//     playItemAtIndex:autoPlaySource:isPlaybackControllerInternalTransition:atStartTime:
//                                           "v@:qqBd"  the long variant only
//     playItemAtIndex:autoPlaySource:atStartTime:      "v@:qqd"  both variants
//     contentVideoMediaTimeDidChangeToTime:totalMediaTime:     "v@:dd"
//   Playing a video sets the default MPNowPlayingInfoCenter's information
//   (title, artist, playback duration, elapsed time 0).
//
//   YTIPlaylistPanelVideoRenderer (videos): hasTitle, hasShortBylineText,
//     hasThumbnail "B@:"; title, shortBylineText (YTIFormattedString),
//     thumbnail (YTIThumbnailDetails) "@@:".
//   YTIThumbnailDetails: thumbnailsArray "@@:" (NSArray of thumbnails).
//   YTIThumbnailDetails_Thumbnail: height "I@:" (pixels), URL "@@:" (NSString).
//   YTIFormattedString: accessibilityLabel "@@:".
//
//   YTImageService: makeImageRequestWithURL:responseBlock:errorBlock: "v@:@@?@?":
//     downloads on the app's download thread and calls the response block
//     ("v@?@", a UIImage whose pixel height is the thumbnail's height) there;
//     on a failed download calls the error block ("v@?@", an NSString), when
//     there is one.
//   The application delegate (YTMAppDelegate) answers gimme (a GIMMe), whose
//   instanceForType: "@@:#" gives the shared YTImageService for that class.
//
// Threading: the controller belongs to the main thread; the image service
// calls back on the download thread (hosts/kit/image_service.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order_driver.h"
#include "hosts/kit/registered_app.h"
#include "objc/objc.h"

namespace youtube_music {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("youtube_music");

// Which play selector the app's controller has.
enum class PlaySelector {
  kLong,   // playItemAtIndex:autoPlaySource:isPlaybackControllerInternalTransition:atStartTime:
  kShort,  // only playItemAtIndex:autoPlaySource:atStartTime:
};

// Whether the controller answers nextVideo, or only hasAutoplayVideo and
// nextVideoWithAutoplay: (as some of the app's versions have it).
enum class NextVideo { kAnswered, kMissing };

// Registers the app's classes (once per process; later calls do nothing,
// whatever they ask for).
void registerClasses(PlaySelector play, NextVideo next = NextVideo::kAnswered);
// The selector the registered classes play with.
PlaySelector registeredPlaySelector();

// Runs, for tests, at the start of every controller's own clean-up in its dealloc.
void setControllerCleanUpObserver(std::function<void(id controller)> observer);

// What the videos enqueued from now on have as thumbnails.
struct Thumbnails {
  enum class Kind { kList, kNone, kEmpty };
  Kind kind = Kind::kList;                      // a list of heights, no thumbnail, or an empty list
  std::vector<uint32_t> heights{90, 120, 360};  // pixels, in the order listed
};

// A new video object, with thumbnails of those heights.
Ref<> makeVideo(const hosts::TrackInfo& track, const Thumbnails& thumbnails);
hosts::TrackInfo videoInfo(id video);

class YouTubeMusicHost : public hosts::PlayOrderDriver {
 public:
  // Registers the classes if needed (the long variant unless registered before).
  YouTubeMusicHost();
  ~YouTubeMusicHost() override;

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  void launch() override;

  void setArtworkMode(hosts::ArtworkMode mode) override;

  // The app's own steps.
  void setThumbnails(const Thumbnails& thumbnails) { thumbnails_ = thumbnails; }
  void setScale(double scale);
  // Offers the video after the last queued one, or (nullptr) stops offering
  // one; and switches the queue's extension on (off) with it.
  void setAutoplay(const hosts::TrackInfo* track);
  // Switches the queue's extension by the autoplay video on or off, alone.
  void setAutoExtend(bool on);
  // Releases the controller (it is deallocated) and makes a new, empty one.
  void reset();
  void seek(double seconds);
  // The default now-playing information as one JSON line ("{}" when none).
  std::string nowPlayingJson() const;

  id controller() const { return controller_; }
  // Makes a new controller as the app does (init, which runs commonInit).
  static Ref<> makeController();

 protected:
  const hosts::PlayOrder* playOrder() const override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  hosts::StepResult setShuffle(bool on) override;

 private:
  Ref<> controller_;
  Thumbnails thumbnails_;
};

}  // namespace youtube_music
