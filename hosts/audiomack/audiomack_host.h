// The Audiomack app, simulated: its now-playing controller with the play
// queue, its songs, and the SDWebImage cache and manager it carries
// (hosts/kit/sd_web_image.h); and a driver that acts as its user.
//
//   audiomack::registerClasses();          // once per process, before anything else
//   audiomack::AudiomackHost app;          // the controller; sharedInstance answers it
//   app.launch();
//   app.enqueue({"Suge", "DaBaby"});       // -> [controller addSong:song atIndex:0]
//   app.play(0);                           // -> [controller playSongAtIndex:0]
//
// The app's classes (every method is an ordinary runtime method, so it can be hooked):
//
//   AMNowPlayingViewController
//     sharedInstance (class method)     "@@:"     the app's controller, nil before launch
//     queue                             "@@:"     NSArray of songs, in play order
//     lookupIndex                       "q@:"     index of the current song; -1 for none
//     songAtIndex:                      "@@:q"    the song there, or nil outside the queue
//     addSong:atIndex:                  "v@:@q"   inserts (0 to count); the current song
//                                                 stays current
//     removeSongAtIndex:                "v@:q"    removes; when the current song goes, the
//                                                 one taking its place is current (none at
//                                                 the end)
//     movedSongFromIndex:toIndex:       "v@:qq"   the queue screen's reorder: moves the song,
//                                                 the current song stays current
//     playSongAtIndex:                  "v@:q"    makes that song current
//     playItem:                         "v@:@"    plays a song of the queue (an equal one)
//     playURL:forID:                    "v@:@@"   plays the queued song of that id (a
//                                                 stream URL and an NSString id)
//     playLocalSong:localURL:           "v@:@@"   plays a downloaded song of the queue
//     playNext                          "v@:"     the song after the current one
//     playPrev:                         "v@:@"    the song before it (a sender, unused)
//     toggleShuffle                     "v@:"     shuffles (the current song first) or
//                                                 restores the order from before
//     songChanged:                      "v@:@"    observes "songChanged": redraws the screen
//
//   AMSong
//     title, artist, itemId, image      "@@:"     NSString; image is the artwork URL
//     isEqual:, hash                              by itemId
//
// Out of range indexes change nothing. Threading: the controller belongs to
// the main thread; the image manager calls back on the download thread.
#pragma once

#include <string>
#include <vector>

#include "hosts/kit/app_driver.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/registered_app.h"
#include "hosts/kit/sd_web_image.h"
#include "objc/objc.h"

namespace audiomack {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("audiomack");
// The size of the app's artwork, in points.
inline constexpr double kArtworkPoints = 100;

// Registers the app's classes and the SDWebImage classes (once).
void registerClasses();

// A new song (AMSong); its image URL shows the track's own picture.
Ref<> makeSong(const hosts::TrackInfo& track);
hosts::TrackInfo songInfo(id song);
// The image URL of the track's song, as a song made by makeSong holds it.
std::string imageURL(const hosts::TrackInfo& track);

class AudiomackHost : public hosts::AppDriver {
 public:
  AudiomackHost();
  ~AudiomackHost() override;

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  // Makes the controller the shared instance.
  void launch() override;

  void setArtworkMode(hosts::ArtworkMode mode) override;

  std::vector<hosts::TrackInfo> queue() const override;
  long currentIndex() const override;

  id controller() const { return controller_; }
  // How often the app redrew its screen for "songChanged".
  long displayRefreshes() const;
  // How often the app was asked for a song by its index (songAtIndex:).
  long songLookups() const;

 protected:
  long count() const override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult playNext() override;
  hosts::StepResult playPrevious() override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  hosts::StepResult setShuffle(bool on) override;

 private:
  Ref<> controller_;
};

}  // namespace audiomack
