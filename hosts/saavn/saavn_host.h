// The Saavn app, simulated: the player screen with its queue of song
// dictionaries, the app delegate that hands it out, SongUtil, the app's
// NSString category, and the SDWebImage cache and manager it carries
// (hosts/kit/sd_web_image.h); and a driver that acts as its user.
//
//   saavn::registerClasses();
//   saavn::SaavnHost app;                  // the player screen and the delegate
//   app.launch();                          // the application's delegate is the app's
//   app.enqueue({"Rock&amp;Roll", "Artist"});   // the title stored as given, XML-escaped
//   app.play(0);                           // -> [player playSongAtIndex:0]
//
// The app's classes (ordinary runtime methods, so they can be hooked):
//
//   SaavnAppDelegate      getPlayerVC "@@:"   the PlayerVC
//   PlayerVC
//     isQueueEmpty                      "B@:"
//     getNextSong:                      "v@:@?"  calls the block ("v@?@") with the song after
//                                                the current one (the first while none is
//                                                current), nil for none; before returning or,
//                                                with callbacksLater, later on the main queue;
//                                                the queue's own dictionary or, with
//                                                nextSongCopied, an equal copy
//     getQueue                          "@@:"    NSArray of the song dictionaries
//     mainTable                         "@@:"    the SVQueueTableView of the queue
//     removeSong:fromTable:             "v@:@@"  an NSIndexPath and the table: removes the song
//                                                at that row of the queue's section (1), then
//                                                reloads the table; other sections, rows or
//                                                tables change nothing
//     playSongAtIndex:                  "v@:q"   makes that song current
//     shuffleTapped:                    "v@:@"   shuffles (the current song first) or restores
//     updateQueueWithoutChangingSong    "v@:"    the queue changed; the current song plays on
//     refreshQueueAtCurrentSong:        "v@:B"   redraws the queue at the current song
//     insertSong:atIndex:, removeSongAtIndex:, moveSongFromIndex:toIndex:   queue edits
//   SVQueueTableView      reloadData "v@:"
//   SongUtil              getPrimaryArtistNamesForSong: (class) "@@:@"  the primary artists'
//                         names joined with ", "
//   NSString              CDVStringByXMLUnquoting "@@:"  XML entities unquoted
//
// A song is a dictionary: "id", "title" (XML-escaped, as the catalogue gives
// it), "image" (the artwork URL, also its cache key) and "primary_artists"
// (an array of names; the artist text of a step is split at ", ").
//
// Threading: the player belongs to the main thread; the image manager calls
// back on the download thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/kit/app_delegate.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order_driver.h"
#include "hosts/kit/registered_app.h"
#include "hosts/kit/sd_web_image.h"
#include "objc/objc.h"

namespace saavn {

inline constexpr const char* kBundleIdentifier = hosts::registeredBundle("saavn");
// The size of the app's artwork, in points.
inline constexpr double kArtworkPoints = 75;

// The classes of the app's current build, or of the variant of that name
// (kRenamedVariant; "" for the current build). Only the first call registers.
void registerClasses(std::string_view variant);
void registerClasses();
// A later build of the app that the adapter does not fully know:
// shuffleTapped: is renamed shuffleButtonTapped:, and
// refreshQueueAtCurrentSong: declares its BOOL as a char ("v@:c").
inline constexpr std::string_view kRenamedVariant = "renamed";

// A song dictionary; its title is stored as given. Its picture shows the
// song as the app shows it (the title unquoted).
Ref<> makeSong(const hosts::TrackInfo& track);
// The title (as stored) and the artists of a song dictionary.
hosts::TrackInfo songInfo(id song);

class SaavnHost : public hosts::PlayOrderDriver {
 public:
  SaavnHost();

  std::string bundleIdentifier() const override { return kBundleIdentifier; }
  void launch() override;

  void setArtworkMode(hosts::ArtworkMode mode) override;

  // Whether getNextSong: calls back later (on the main queue) rather than
  // before it returns (at launch: before).
  void setCallbacksLater(bool later);
  // Whether getNextSong: gives an equal copy of the song rather than the
  // queue's own dictionary (at launch: the queue's own).
  void setNextSongCopied(bool copied);
  // The (row, section) of each removeSong:fromTable: so far.
  std::vector<std::pair<long, long>> removals() const;
  // How often the queue's table was reloaded.
  long tableReloads() const;
  // How often the app was asked for the next song (getNextSong:).
  long nextSongRequests() const;

  id player() const { return player_; }

 protected:
  const hosts::PlayOrder* playOrder() const override;
  hosts::StepResult insertTrack(long index, const hosts::TrackInfo& track) override;
  hosts::StepResult playTrack(long index) override;
  hosts::StepResult moveTrack(long from, long to) override;
  hosts::StepResult removeTrack(long index) override;
  hosts::StepResult setShuffle(bool on) override;

 private:
  hosts::StepResult queueChanged();
  hosts::AppDelegate delegate_;
  Ref<> player_;  // the delegate's player screen
};

}  // namespace saavn
