// The Music app, simulated: its play queue in either of its two forms (the
// legacy playlist manager, or the queue controller with its coordinator), its
// items, their artwork catalogs, and a driver that acts as its user.
//
//   apple_music::registerClasses("playlist");       // once per process, before anything else
//   apple_music::AppleMusicHost app(apple_music::Way::kPlaylist);
//   app.launch();                                    // [[MPCMediaPlayerLegacyPlaylistManager
//   alloc] init] app.enqueue({"Hey Jude", "The Beatles"}); app.play(0); // ->
//   player:currentItemDidChangeFromItem:toItem:
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   MPCMediaPlayerLegacyPlaylistManager (playlist variant only)
//     init                                 "@@:"
//     currentIndex                         "q@:"     -1 while no item is current
//     metadataItemForPlaylistIndex:        "@@:q"    the item at that index, or nil
//     appendItem:                          "v@:@"    the library loads an item at the end
//     player:currentItemDidChangeFromItem:toItem:  "v@:@@@"  the player moved on: the
//                                                    item `toItem` becomes current (nil: none)
//     removeItemAtPlaybackIndex:           "v@:q"    removing the current item makes the one
//                                                    after it current, and the manager tells
//                                                    itself so (player:currentItemDidChange...)
//     moveItemAtPlaybackIndex:toPlaybackIndex:intoHardQueue:  "v@:qqB"
//     addPlaybackContext:toQueueWithInsertionType:completionHandler:  "v@:@q@?"
//                                                    inserts the context's item (type 0: after
//                                                    the current item; 1: at the end), then
//                                                    calls the completion ("v@?@") later on the
//                                                    main queue with an MPCModelQueueFeeder;
//                                                    a nil completion is not called
//     queueFeederDidInvalidateRealShuffleType:  "v@:@"  shuffles (or restores) as the feeder
//                                                    says; the current item stays current
//
//   MPCQueueController (both variants)
//     init                                 "@@:"
//     queueCoordinator, setQueueCoordinator:   "@@:" / "v@:@"   the coordinator's delegate
//                                                    becomes the controller
//     queueCoordinatorDidChangeItems:      "v@:@"    the coordinator's items changed
//     appendItem:, setCurrentIndex: ("v@:q"), removeItemAtPlaybackIndex:,
//     moveItemAtPlaybackIndex:toPlaybackIndex:intoHardQueue:,
//     addPlaybackContext:toQueueWithInsertionType:completionHandler:,
//     queueFeederDidInvalidateRealShuffleType:   as the playlist manager's, and each
//                                                    change hands the coordinator the queue
//     removeContentItemID:completion:      "v@:@@?"  removes the item with that identifier
//                                                    at once, then later, on the main queue,
//                                                    calls the completion ("v@?") and reports
//                                                    the changed items
//
//   MPAVQueueCoordinator (both variants)
//     items                                "@@:"     NSArray: the current item and those after
//                                                    it, as many as _preferredQueueDepth...
//                                                    says (empty while nothing plays)
//     _preferredQueueDepthWithFirstItem:   "q@:@"    3
//     reloadWithQueue:                     "v@:@"    takes the queue from the current item on;
//                                                    when its items change it sends its
//                                                    delegate queueCoordinatorDidChangeItems:
//
//   MPCModelGenericAVItem, MPMediaItem, MPAVItem
//     mainTitle (generic) / title (media), artist, contentItemID   "@@:"   NSString
//                                                    (MPAVItem answers no title of any name)
//     artworkCatalogBlock                  "@?@:"    a block "@@?" that makes an
//                                                    MPArtworkCatalog, or nil (catalog off)
//     artwork (media item)                 "@@:"     MPMediaItemArtwork
//   MPArtworkCatalog
//     setFittingSize: "v@:{CGSize=dd}", setDestinationScale: "v@:d"
//     requestImageWithCompletionHandler:   "v@:@?"   calls the block ("v@?@") later on the
//                                                    download thread with a UIImage of the
//                                                    fitting size at the destination scale
//                                                    (300 points at 1x unless set), or nil;
//                                                    once, or twice (Catalog::kTwice)
//   MPMediaItemArtwork
//     imageWithSize:                       "@@:{CGSize=dd}"  the media item's own picture,
//                                                    that many points at the screen's scale
//   MPPlaceholderArtwork
//     noArtPlaceholderImageForMediaType: (class) "@@:q"  the no-art picture of that
//                                                    media type, 100 points at screen scale
//   MPCPlaybackContext, MPCModelQueueFeeder: what addPlaybackContext:... is given and
//     calls back with.
//
// Threading: the queue objects belong to the main thread; catalogs call back
// on the download thread (hosts/kit/image_service.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order_driver.h"
#include "hosts/kit/registered_app.h"
#include "objc/objc.h"
#include "uikit/pixels.h"

namespace apple_music {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("apple_music");

// The two forms of the app's queue.
enum class Way { kPlaylist, kCoordinator };
// The way of a --variant name: "" and "playlist" are the playlist way.
Way wayOf(std::string_view variant);

// Registers the app's classes as that way has them (once per process; later
// calls do nothing): the playlist way registers the coordinator classes too.
void registerClasses(Way way);

// How the items made from now on give their artwork.
enum class Catalog {
  kOn,      // a catalog block that makes a catalog
  kOff,     // no catalog block
  kNilOne,  // a catalog block that gives nil
  kTwice,   // a catalog that calls its completion twice, each time with an image
};
void setCatalog(Catalog catalog);

// New items (MPCModelGenericAVItem, MPMediaItem) and what they show.
Ref<> makeGenericItem(const hosts::TrackInfo& track);
Ref<> makeMediaItem(const hosts::TrackInfo& track);
// An MPAVItem: the track's artist and artwork; its title only the host knows.
Ref<> makeUntitledItem(const hosts::TrackInfo& track);
hosts::TrackInfo itemInfo(id item);

// The pixels of a media item's own picture, and of the no-art placeholder.
uikit::Pixels mediaArtworkPixels(const hosts::TrackInfo& track, uint32_t width, uint32_t height);
uikit::Pixels placeholderPixels(long mediaType, uint32_t width, uint32_t height);
// What _preferredQueueDepthWithFirstItem: answers in the app itself.
inline constexpr long kOwnQueueDepth = 3;

class AppleMusicHost : public hosts::PlayOrderDriver {
 public:
  explicit AppleMusicHost(Way way);
  ~AppleMusicHost() override;

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  // Makes the playlist manager, or the queue controller and its coordinator.
  void launch() override;

  // The app adds only after the current item or at the end: insert always fails.
  hosts::StepResult insert(long index, const hosts::TrackInfo& track) override;
  void setArtworkMode(hosts::ArtworkMode mode) override;

  // The app's own steps.
  hosts::StepResult enqueueMedia(const hosts::TrackInfo& track);
  // An item of the kind that has no title (MPAVItem), at the end.
  hosts::StepResult enqueueUntitled(const hosts::TrackInfo& track);
  // The main screen's scale (pixels per point; 2 unless set).
  static void setScale(double scale);
  // "Play next" through addPlaybackContext:...; with or without a completion handler.
  hosts::StepResult add(const hosts::TrackInfo& track, bool withCompletion);

  Way way() const { return way_; }
  // The app's queue objects (nil before launch and in the other way).
  id playlistManager() const { return manager_; }
  id queueController() const { return controller_; }
  id queueCoordinator() const { return coordinator_; }
  // How often the app's own completion handlers of add ran.
  int addsCompleted() const;
  // The app lets go of its queue objects (they are deallocated unless held elsewhere).
  void releaseQueue();

 protected:
  // Steps fail, naming themselves, until the app has launched.
  hosts::StepResult ready(const char* step) const override;
  // The queue of the manager or the controller; null before launch.
  const hosts::PlayOrder* playOrder() const override;
  hosts::StepResult appendTrack(const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  hosts::StepResult setShuffle(bool on) override;

 private:
  id target() const;  // the object the queue edits go to
  Way way_;
  Ref<> manager_;
  Ref<> controller_;
  Ref<> coordinator_;
  Ref<> feeder_;                            // the feeder whose shuffle the user switches
  std::shared_ptr<std::atomic<int>> adds_;  // outlives the host: completions run later
};

}  // namespace apple_music
