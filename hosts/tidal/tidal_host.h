// The TIDAL app, simulated: its play queue manager, queue items and image
// service, and a driver that acts as its user.
//
//   tidal::registerClasses();              // once per process, before anything else
//   tidal::TidalHost app;
//   app.launch();                          // the app makes its play queue manager (alloc, init)
//   app.enqueue({"Hello", "Adele"});       // -> [manager addItems:@[item]] -> playQueueDidChange
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   _TtC4WiMP16PlayQueueManager
//     sharedInstance (class method)        "@@:"     the manager the app made at launch
//     init                                 "@@:"     NSObject's own
//     items                                "@@:"     NSArray of _TtC4WiMP13PlayQueueItem
//     currentPosition                      "q@:"     -1 before the first play
//     nextItem                             "@@:"     the item after the current one (the first
//                                                    one before the first play), or nil; with
//                                                    `next-item fresh` a new object each time,
//                                                    equal to that item but not identical
//     addItems:                            "v@:@"    NSArray of items, at the end
//     insertItems:atIndex:                 "v@:@q"
//     playItemAtIndex:                     "v@:q"
//     playNext, playPrevious               "v@:"
//     moveItemAtIndex:toIndex:             "v@:qq"
//     removeItemAtIndex:                   "v@:q"
//     setShuffle:                          "v@:B"    reorders the queue (the current item
//                                                    first), or restores the order
//     playQueueDidChange                   "v@:"     the app's own refresh; every method above
//                                                    that changes the queue or the current
//                                                    position runs it, once, afterwards
//   Edits keep the current item current wherever it moves; removing it makes
//   the item that takes its place current. An index outside the queue raises
//   NSRangeException (playNext past the end too), as the app's array does.
//
//   _TtC4WiMP13PlayQueueItem
//     title, artistTitle                   "@@:"     NSString
//     albumId                              "q@:"     long long
//     imageResourceId                      "@@:"     NSString
//     isEqual: "B@:@", hash "Q@:"                    the same queue entry
//
//   WMPImageService (alloc, init)
//     imageForAlbumId:withImageResourceId:size:  "@@:@@q"  an NSNumber album id, the resource
//                                                    id and a size class; the album's cover at
//                                                    once, or nil when the service has none
//     getDefaultAlbumImageForSize:         "@@:q"    the app's default album picture, at once
//   A size class n is a square of n x 10 points (8: 80 points). With
//   `artwork nil`, `fail` or `never` the services have no album covers (they
//   answer at once, so there is nothing to wait for).
//
// Threading: everything belongs to the main thread.
#pragma once

#include <string>
#include <vector>

#include "hosts/kit/app_driver.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/registered_app.h"
#include "objc/objc.h"
#include "uikit/pixels.h"

namespace tidal {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("tidal");

// Registers the app's classes (once; later calls do nothing).
void registerClasses();

// A new queue item.
Ref<> makeItem(const hosts::TrackInfo& track);
// The title and artist of a queue item.
hosts::TrackInfo itemInfo(id item);
// The points of a size class.
double pointsOfSize(long long sizeClass);
// The pixels of the app's default album picture at that size.
uikit::Pixels defaultAlbumPixels(uint32_t width, uint32_t height);

class TidalHost : public hosts::AppDriver {
 public:
  TidalHost();
  ~TidalHost() override;

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  // Makes the play queue manager (alloc, init), the shared instance.
  void launch() override;

  void setArtworkMode(hosts::ArtworkMode mode) override;

  std::vector<hosts::TrackInfo> queue() const override;
  long currentIndex() const override;

  // The manager made at launch (nil before).
  id manager() const { return manager_; }
  // playQueueDidChange calls of the manager so far.
  int queueChanges() const;
  // Whether nextItem answers a new, equal object each time (`next-item fresh`)
  // or the queue's own item (`next-item same`, the default).
  hosts::StepResult setFreshNextItems(bool fresh);

 protected:
  // Steps fail until the app has launched.
  hosts::StepResult ready(const char* step) const override;
  long count() const override;
  hosts::StepResult appendTrack(const hosts::TrackInfo& track) override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult playNext() override;
  hosts::StepResult playPrevious() override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  hosts::StepResult setShuffle(bool on) override;

 private:
  Ref<> manager_;
};

}  // namespace tidal
