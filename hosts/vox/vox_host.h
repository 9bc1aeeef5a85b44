// The VOX app, simulated: its player queues, their items, its image fetcher
// and cache, and a driver that acts as its user.
//
//   vox::registerClasses();               // once per process, before anything else
//   vox::VoxHost app;
//   app.launch();                         // the app makes its player queue: init
//   app.enqueue({"Teardrop", "Massive Attack"});
//   app.play(0);                          // -> ... then [queue queueDidChange]
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   VOXPlayerQueue (instances)
//     init                                 "@@:"    an empty queue
//     items                                "@@:"    NSArray of items, in play order
//     currentIndex                         "q@:"    -1 while none is current
//     nextPlayableItem                     "@@:"    the item after the current one (the
//                                                   first while none is current), or nil
//     addItems:                            "v@:@"   NSArray, at the end
//     insertItems:atIndex:                 "v@:@q"
//     moveItemAtIndex:toIndex:             "v@:qq"
//     removeItemAtIndex:                   "v@:q"
//     removeItem:                          "v@:@"   that very item (nothing when absent;
//                                                   a call with nil is counted)
//     playItemAtIndex:                     "v@:q"
//     setShuffleEnabled:                   "v@:B"   a fixed shuffle (the current item
//                                                   first), or the order from before
//     queueDidChange                       "v@:"    what every step above ends with
//   The current item keeps playing through every edit; removing it makes the
//   one that takes its place current (or, at the end, none).
//
//   VOXQueueItem: name, artist, artworkURL "@@:" (NSString).
//   VOXImageFetcher: class method fetcherURL: "@@:@" (an NSURL).
//   HNKCache: class method sharedCache "@@:";
//     fetchImageForFetcher:formatName:success:failure: "v@:@@@?@?": fetches on
//     the app's download thread and calls the success block ("v@?@", a
//     UIImage, the size the item's artwork URL names) or the failure block
//     ("v@?@", an NSString) there. The format the app has is "smallArtworkCache";
//     any other fails.
//
// Threading: the queues belong to the main thread; the cache calls back on
// the download thread (hosts/kit/image_service.h).
#pragma once

#include <string>
#include <vector>

#include "hosts/kit/app_driver.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/registered_app.h"
#include "objc/objc.h"

namespace vox {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("vox");

// The size of the pictures the items' artwork URLs name, in points.
inline constexpr double kArtworkPoints = 64.0;

// Registers the app's classes (once; later calls do nothing).
void registerClasses();

Ref<> makeItem(const hosts::TrackInfo& track);
hosts::TrackInfo itemInfo(id item);

class VoxHost : public hosts::AppDriver {
 public:
  VoxHost();
  ~VoxHost() override;

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  void launch() override;

  void setArtworkMode(hosts::ArtworkMode mode) override;

  std::vector<hosts::TrackInfo> queue() const override;
  long currentIndex() const override;

  // The app's own step: `count` more player queues (each through init).
  void addQueues(int count);

  // The main queue (the one the steps edit), and every queue the app made.
  id playerQueue() const { return queues_.empty() ? nil : queues_.front().get(); }
  const std::vector<Ref<>>& queues() const { return queues_; }
  // A new player queue, as the app makes one.
  static Ref<> makeQueue();
  // The app lets go of one of its queues (it goes unless held elsewhere).
  void letGoOfQueue(id queue);
  // How many times the main queue's removeItem: was given nil.
  int nilRemovals() const;

 protected:
  long count() const override;
  hosts::StepResult appendTrack(const hosts::TrackInfo& track) override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  hosts::StepResult setShuffle(bool on) override;

 private:
  std::vector<Ref<>> queues_;
};

}  // namespace vox
