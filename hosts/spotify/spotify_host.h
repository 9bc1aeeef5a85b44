// The Spotify app, simulated: its player, queue view model, image loaders and
// app delegate, and a driver that acts as its user.
//
//   spotify::registerClasses();            // once per process, before anything else
//   spotify::SpotifyHost app;              // the app's objects; its delegate is set
//   app.launch();                          // the bar view controller loads its view
//   app.enqueue({"Blue in Green", "Miles Davis"});
//   app.play(0);                           // -> observers' player:stateDidChange:fromState:
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   SPTPlayerImpl, the player
//     state                                "@@:"     the current SPTPlayerState
//     addPlayerObserver:, removePlayerObserver:  "v@:@"  observers are held weakly; adding
//                                                    one twice keeps one registration
//     playTrackAtIndex:                    "v@:q"    index into the context (its tracks in
//                                                    play order, past ones included)
//     skipToNextTrack, skipToPreviousTrack "v@:"
//     setShufflingContext:                 "v@:B"
//     addTracks:                           "v@:@"    NSArray, at the end of the context
//     insertTracks:atIndex:                "v@:@q"
//     moveTrackAtIndex:toIndex:            "v@:qq"
//     removeTrackAtIndex:                  "v@:q"
//     queueTracks:                         "v@:@"    NSArray, "add to queue": they play
//                                                    next, before the rest of the context
//     removeTracks:                        "B@:@"    NSSet: for each track, its first upcoming
//                                                    occurrence (queued ones first); YES when
//                                                    any was removed
//   After every change the player sends each observer, in the order they were
//   added, player:stateDidChange:fromState: ("v@:@@@": the player, the new
//   state, the old state), on the thread that made the change.
//
//   SPTPlayerState: a snapshot
//     track                                "@@:"     the current track or nil
//     future                               "@@:"     NSArray: the upcoming tracks in play order
//                                                    (the queued ones, then the context's)
//     queued                               "@@:"     NSArray: the queued part of `future`
//     past                                 "@@:"     NSArray
//     isShuffling                          "B@:"
//
//   SPTPlayerTrack
//     trackTitle, artistTitle              "@@:"     NSString
//     coverArtURL                          "@@:"     NSURL
//     URI                                  "@@:"     NSString; equal tracks have equal URIs
//     isEqual: "B@:@", hash "Q@:"
//
//   SPTQueueViewModelImplementation, the queue screen's model
//     ivar _player                         "@"       the player
//     dataSource                           "@@:"     SPTQueueViewModelDataSource
//     removeTracks:                        "B@:@"    NSSet; asks the player (its result)
//     enableUpdates, disableUpdates        "v@:"     whether state changes refresh dataSource
//     player:stateDidChange:fromState:     "v@:@@@"  refreshes dataSource when updates are on
//   The app makes one at launch and switches its updates off (the queue screen
//   is not showing); it does not make it observe the player.
//
//   SPTQueueViewModelDataSource
//     futureTracks                         "@@:"     NSArray: the queued tracks, which play
//                                                    next, in play order
//     upNextTracks                         "@@:"     NSArray: the context's upcoming tracks
//                                                    that follow them
//   (as of the view model's last refresh; futureTracks then upNextTracks is the
//   state's `future`)
//
//   UIApplication (the app's own category)
//     remoteControlDelegate                "@@:"     its delegate's remoteControlDelegate
//   SpotifyAppDelegate (UIApplication's delegate)
//     remoteControlDelegate                "@@:"     SPTRemoteControlDelegateImplementation
//   SPTRemoteControlDelegateImplementation
//     queueInteractor                      "@@:"     SPTQueueInteractorImplementation
//     queueService                         "@@:"     SPTQueueServiceImplementation
//   SPTQueueInteractorImplementation
//     target                               "@@:"     the queue view model
//   SPTQueueServiceImplementation
//     glueImageLoaderFactory               "@@:"     SPTGLUEImageLoaderFactoryImplementation
//   SPTGLUEImageLoaderFactoryImplementation
//     createImageLoaderForSourceIdentifier:  "@@:@"  a new SPTGLUEImageLoader
//   SPTGLUEImageLoader
//     loadImageForURL:imageSize:completion:  "@@:@{CGSize=dd}@?"  an NSURL, a size in points and
//                                                    a block taking one image ("v@?@"); returns a
//                                                    request token (NSString); calls the block
//                                                    later on the download thread with the
//                                                    picture, or nil when the download failed or
//                                                    the URL is unknown
//     sourceIdentifier                     "@@:"
//
//   SPBarViewController
//     viewDidLoad                          "v@:"     the app's own work when its view loads
//     loadViewIfNeeded                     "v@:"     loads the view once: sends viewDidLoad
//     isViewLoaded                         "B@:"
//
//   GaiaLocalAudioSessionController: observes the player from launch
//     player:stateDidChange:fromState:     "v@:@@@"
//
//   UIImage (the app's own category)
//     trackSPTPlaceholderWithSize: (class method)  "@@:q"  the placeholder cover (NSInteger size
//                                                    class; 0 is the small one)
//
// Threading: the player and the view model belong to the main thread; image
// loaders call back on the download thread (hosts/kit/image_service.h).
#pragma once

#include <string>
#include <vector>

#include "hosts/kit/app_delegate.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order_driver.h"
#include "hosts/kit/registered_app.h"
#include "objc/objc.h"
#include "uikit/pixels.h"

namespace spotify {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("spotify");

// Registers the app's classes (once; later calls do nothing).
void registerClasses();

// A new track object (SPTPlayerTrack); its cover is known to the image loaders.
Ref<> makeTrack(const hosts::TrackInfo& track);
// The title and artist of a track object.
hosts::TrackInfo trackInfo(id track);
// The pixels of the placeholder cover (as trackSPTPlaceholderWithSize: 0 gives it).
uikit::Pixels placeholderPixels();

class SpotifyHost : public hosts::PlayOrderDriver {
 public:
  // Registers the classes if needed and builds the app's objects: the player,
  // the queue view model (updates off), the audio session controller observing
  // the player, the services and the app delegate, which becomes
  // UIApplication's delegate.
  SpotifyHost();

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  // The bar view controller loads its view (viewDidLoad), as at the app's start.
  void launch() override;

  void setArtworkMode(hosts::ArtworkMode mode) override;

  // "Add to queue": the track plays after the current one, before the context's.
  hosts::StepResult queueNext(const hosts::TrackInfo& track) override;
  // The upcoming tracks in play order, as the player's state has them.
  std::vector<hosts::TrackInfo> upcoming() const;
  // Another bar view controller loads its view (as when the app rebuilds its UI).
  void loadBarView();

  // The app's objects.
  id player() const { return player_; }
  id viewModel() const { return viewModel_; }
  id appDelegate() const { return delegate_.get(); }
  id audioSessionController() const { return audioSession_; }
  // Whether the view model's updates are on.
  bool viewModelUpdatesEnabled() const;
  // State changes the audio session controller's own method has seen.
  int audioSessionStateChanges() const;
  // Makes the view model's own state-change work do nothing (for measuring
  // what runs around it).
  void stubViewModelWork(bool stubbed);

 protected:
  bool hasNext() const override;
  // The player's context in play order (past, current and upcoming tracks;
  // queued tracks join it when they start playing).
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
  Ref<> player_;
  hosts::AppDelegate delegate_;
  Ref<> viewModel_;
  Ref<> audioSession_;
  std::vector<Ref<>> barViews_;  // every bar view controller loaded so far
};

}  // namespace spotify
