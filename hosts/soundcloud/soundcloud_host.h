// The SoundCloud app, simulated: its playback service with the play queue,
// its track items and the UI module's image loader; and a driver that acts as
// its user.
//
//   soundcloud::registerClasses();
//   soundcloud::SoundCloudHost app;       // the process's playback service, emptied
//   app.launch();
//   app.enqueue({"Old Town Road", "Lil Nas X"});
//   app.play(0);                          // -> [service preloadItemAfterItem:current]
//
// The app's classes (ordinary runtime methods, so they can be hooked):
//
//   PlaybackService
//     sharedInstance (class method)        "@@:"    the app's one service (a new one once
//                                                   the app let the old one go)
//     nextItemWithInteraction:             "@@:q"   the item after the current one (the
//                                                   first while none is current), or nil;
//                                                   the service records the interaction
//     preloadItemAfterItem:                "v@:@"   preloads the item after that one
//     playItemAtIndex:                     "v@:q"   makes it current, then preloads the
//                                                   item after it
//     insertItem:atIndex:, removeItemAtIndex:, moveItemAtIndex:toIndex:, setShuffled:
//         queue edits ("v@:@q", "v@:q", "v@:qq", "v@:B"); when the item after the
//         current one changes, the service preloads the new one
//   SCTrackItem            title, artistName "@@:" (NSString), artworkURL "@@:" (NSURL)
//   _TtC2UI11ImageLoader
//     makeForObjC (class method)           "@@:"    a new loader
//     loadImageFrom:successCompletion:failureCompletion:   "v@:@@?@?"
//         an NSURL and two blocks: success "v@?@" (the UIImage; nil on `artwork nil`),
//         failure "v@?@" (an error; on `artwork fail`); called later on the download
//         thread. A nil block is not called.
//
// Threading: the service belongs to the main thread; loaders call back on
// the download thread.
#pragma once

#include <string>
#include <vector>

#include "hosts/kit/app_driver.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/registered_app.h"
#include "objc/objc.h"

namespace soundcloud {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("soundcloud");
// The size of the app's artwork, in points.
inline constexpr double kArtworkPoints = 80;

void registerClasses();

Ref<> makeTrackItem(const hosts::TrackInfo& track);
hosts::TrackInfo trackItemInfo(id item);
// How often _TtC2UI11ImageLoader's makeForObjC made a loader in this process.
long loadersMade();

class SoundCloudHost : public hosts::AppDriver {
 public:
  // The app's playback service is one per process: each host empties it.
  SoundCloudHost();

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  void launch() override;

  void setArtworkMode(hosts::ArtworkMode mode) override;

  std::vector<hosts::TrackInfo> queue() const override;
  long currentIndex() const override;

  // The titles of the items preloaded so far.
  std::vector<std::string> preloaded() const;
  // The interactions nextItemWithInteraction: was asked with, in order.
  std::vector<long> interactionsAsked() const;
  // The app lets go of its playback service (it is deallocated unless held
  // elsewhere) and takes a new, empty one from sharedInstance.
  void replaceService();

  id service() const { return service_; }

 protected:
  long count() const override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  hosts::StepResult setShuffle(bool on) override;

 private:
  Ref<> service_;
};

}  // namespace soundcloud
