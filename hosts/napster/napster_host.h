// The Napster app, simulated: its delegate router, player controller, queue
// items and image provider, and a driver that acts as its user.
//
//   napster::registerClasses();             // once per process, before anything else
//   napster::NapsterHost app;               // the app delegate and its player controller
//   app.enqueue({"Smooth", "Santana"});     // -> [controller addItem:item]
//   app.play(0);                            // -> playItemAtIndex: -> updateNowPlayingState
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   RHAppDelegateRouter (class methods)
//     appDelegate                          "@@:"     the app's RHAppDelegate
//   RHAppDelegate
//     playerController                     "@@:"     RHPlayerController
//
//   RHPlayerController
//     items                                "@@:"     NSArray of RHPlayQueueItem, in play order
//     currentIndex                         "q@:"     -1 before the first play
//     nextItem                             "@@:"     the item after the current one (the first
//                                                    one before the first play), or nil
//     imageProvider                        "@@:"     RHImageProvider
//     addItem:                             "v@:@"    at the end
//     insertItem:atIndex:                  "v@:@q"
//     moveItemAtIndex:toIndex:             "v@:qq"
//     removeItemAtIndex:                   "v@:q"
//     playItemAtIndex:                     "v@:q"    then updateNowPlayingState
//     playNext, playPrevious               "v@:"     then updateNowPlayingState
//     toggleShuffle                        "v@:"     reorders the queue (the current item
//                                                    first), or restores the order
//     isShuffled                           "B@:"
//     updateNowPlayingState                "v@:"     the app's own refresh of what is playing
//   Queue edits keep the current item current wherever it moves, and do not
//   update the now-playing state; removing the current item makes the one that
//   takes its place current.
//
//   RHPlayQueueItem: playableEntity "@@:"   RHPlayableEntity: playableTrack "@@:"
//     (either may be nil: an item with nothing to play, an entity that is no track)
//   RHTrack: name "@@:" (NSString), artist "@@:" (RHArtist), album "@@:" (RHAlbum)
//   RHArtist: name "@@:"
//
//   RHImageProvider
//     imageForAlbum:size:usePlaceholder:promise:  "@@:@{CGSize=dd}B@"
//                                                    the album's cover at that width and
//                                                    height in points, on the main screen,
//                                                    at once; without one (`artwork nil`, `fail`
//                                                    or `never`), the placeholder when asked for,
//                                                    else nil; the promise is not used here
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

namespace napster {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("napster");

// Registers the app's classes (once; later calls do nothing).
void registerClasses();

// What a queue item plays: a track; or an entity that is not a track (its
// playableTrack is nil); or nothing at all (its playableEntity is nil).
enum class ItemKind { kTrack, kNoTrack, kNoEntity };
// A new queue item (RHPlayQueueItem) playing that track, or shown as it.
Ref<> makeItem(const hosts::TrackInfo& track, ItemKind kind = ItemKind::kTrack);
// The title and artist of a queue item.
hosts::TrackInfo itemInfo(id item);

class NapsterHost : public hosts::AppDriver {
 public:
  // The app delegate with its player controller, which the router hands out.
  NapsterHost();
  ~NapsterHost() override;

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  void launch() override;

  void setArtworkMode(hosts::ArtworkMode mode) override;

  std::vector<hosts::TrackInfo> queue() const override;
  long currentIndex() const override;

  // Adds at the end an item of that kind, shown in the queue as `track`.
  hosts::StepResult enqueueItem(const hosts::TrackInfo& track, ItemKind kind);

  id playerController() const { return controller_; }
  id appDelegate() const { return delegate_; }

 protected:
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
  Ref<> delegate_;
  Ref<> controller_;
};

}  // namespace napster
