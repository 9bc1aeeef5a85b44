// The Anghami app, simulated: its play queue, songs and image downloader, and
// a driver that acts as its user.
//
//   anghami::registerClasses();            // once per process, before anything else
//   anghami::AnghamiHost app;              // the app's objects; its queue becomes current
//   app.launch();
//   app.enqueue({"Ya Habibi", "Rashed"});
//   app.play(0);                           // -> [queue setCurrentIndex:0 userAction:YES
//   report:YES]
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   ANGPlayQueue (instances)
//     songs                                "@@:"     NSArray of songs, in play order
//     currentIndex                         "q@:"     -1 when no song is current
//     currentSong, nextSong                "@@:"     nextSong: the song after the current one
//                                                    (the first one while none is current), or nil
//     setCurrentIndex:userAction:report:   "B@:qBB"  index (NSInteger), two BOOLs; returns YES
//                                                    when the index was valid (-1 .. count-1) and
//                                                    set, NO otherwise (nothing changes)
//     setIsShuffled:keepSameSong:          "v@:BB"   reorders the queue (a fixed shuffle) or
//                                                    restores the order it had before
//     isShuffled                           "B@:"
//     addSongs:                            "v@:@"    NSArray of songs, at the end
//     insertSongs:atIndex:                 "v@:@q"
//     moveSongAtIndex:toIndex:             "v@:qq"
//     removeSongAtIndex:                   "v@:q"
//     removeSong:                          "v@:@"    the first equal song after the current one,
//                                                    else the first equal song
//   An index out of range raises NSRangeException, as the app's array does.
//   The queue calls setCurrentIndex:userAction:report: itself whenever an edit
//   moves the current song to another index or makes another song current
//   (userAction NO, report NO); an edit after the current song alone does not.
//
//   PlayQueueSingleton (class methods)
//     currentPlayQueue                     "@@:"     the current ANGPlayQueue
//     setCurrentPlayQueue:                 "v@:@"
//     removeSongFromQueue:                 "v@:@"    removeSong: on the current queue
//
//   ANGSong (instances)
//     title, artistName, songId            "@@:"     NSString
//     imageDownloadSpecWithSize:           "@@:q"    size in points (NSInteger); an
//                                                    ANGImageDownloadSpec
//     isEqual:                             "B@:@"    same songId (title and artist)
//     hash                                 "Q@:"
//
//   ANGImageDownloadSpec (instances)
//     cacheKey                             "@@:"     NSString
//     size                                 "q@:"
//
//   ANGImageDownloader
//     sharedInstance (class method)        "@@:"
//     getImage:callback:                   "@@:@@?"  a spec and a block taking no argument
//                                                    ("v@?"); returns the request's cache key
//                                                    (NSString); downloads on the app's download
//                                                    thread, stores the picture in the cache,
//                                                    then calls the block there
//     imageFromCacheForSpec:thumbnail:     "@@:@^B"  the cached UIImage or nil; when the pointer
//                                                    is not NULL it is set to whether the image
//                                                    found is a thumbnail (always YES here)
//
// Threading: the queue belongs to the main thread; the downloader calls back on
// the download thread (hosts/kit/image_service.h).
#pragma once

#include <string>
#include <vector>

#include "hosts/kit/app_driver.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
#include "hosts/kit/registered_app.h"
#include "objc/objc.h"

namespace anghami {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("anghami");

// Registers the app's classes (once; later calls do nothing).
void registerClasses();

// A new song object (ANGSong).
Ref<> makeSong(const hosts::TrackInfo& track);
// The title and artist of a song object.
hosts::TrackInfo songInfo(id song);

class AnghamiHost : public hosts::AppDriver {
 public:
  // Registers the classes if needed, makes a play queue and makes it current.
  AnghamiHost();
  ~AnghamiHost() override;

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  void launch() override;

  void setArtworkMode(hosts::ArtworkMode mode) override;

  std::vector<hosts::TrackInfo> queue() const override;
  long currentIndex() const override;

  // The app's objects.
  id playQueue() const { return queue_; }
  id imageDownloader() const;
  // Empties the downloader's cache, so the next request downloads again.
  void clearImageCache();

 protected:
  long count() const override;
  hosts::StepResult appendTrack(const hosts::TrackInfo& track) override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  hosts::StepResult setShuffle(bool on) override;

 private:
  const hosts::PlayOrder& order() const;
  Ref<> queue_;
};

}  // namespace anghami
