// The storage of the Music app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "objc/block.h"
#include "objc/objc.h"

namespace apple_music {

// MPCModelGenericAVItem, MPMediaItem and MPAVItem: one entry of the play queue.
struct Item : objc_object {
  Ref<NSString> title;          // mainTitle (generic item) or title (media item); MPAVItem: none
  Ref<NSString> artist;         // artist
  Ref<NSString> contentItemID;  // unique per item
  Ref<Block> catalogBlock;      // artworkCatalogBlock: Ref<>() making an MPArtworkCatalog; or nil
  Ref<> artwork;                // media items: their MPMediaItemArtwork
  hosts::TrackInfo info;        // the same, as C++ text
};

// MPArtworkCatalog: one request for an item's cover.
struct ArtworkCatalog : objc_object {
  std::string seed;                  // what the cover is drawn from
  CGSize fittingSize{300.0, 300.0};  // in points, until the asker sets its own
  double destinationScale = 1.0;     // pixels per point, until the asker sets its own
  int calls = 1;                     // how often a request calls its completion
};

// MPMediaItemArtwork: a media item's own picture, drawn at any size.
struct MediaItemArtwork : objc_object {
  std::string seed;
};

// MPCPlaybackContext: what the user asked to add (one item here).
struct PlaybackContext : objc_object {
  Ref<> item;
};

// MPCModelQueueFeeder: the source of queue items; it tells whether it shuffles.
struct QueueFeeder : objc_object {
  Ref<> context;          // the context it feeds, or nil
  bool shuffled = false;  // its shuffle type: on or off
};

// The queue as the playlist manager and the queue controller keep it.
struct Playlist {
  std::vector<Ref<>> items;               // in play order
  std::vector<Ref<>> orderBeforeShuffle;  // the order to restore when shuffle ends
  NSInteger current = -1;                 // index of the current item; -1 for none
  bool shuffled = false;
};

// MPCMediaPlayerLegacyPlaylistManager
struct PlaylistManager : objc_object {
  Playlist playlist;
  Ref<> player;  // the object the manager's player callbacks name
};

// MPAVQueueCoordinator: the player's queue, from the current item on.
struct QueueCoordinator : objc_object {
  Ref<> items;      // NSArray; empty while nothing plays
  Weak<> delegate;  // the queue controller that hears of changed items
};

// MPCQueueController
struct QueueController : objc_object {
  Playlist playlist;
  Ref<> coordinator;                 // queueCoordinator
  std::atomic<int> changesHeard{0};  // calls of its own queueCoordinatorDidChangeItems:
};

Class genericItemClass();
Class mediaItemClass();
Class untitledItemClass();
Class catalogClass();
Class playbackContextClass();
Class queueFeederClass();
Class playlistManagerClass();
Class queueCoordinatorClass();
Class queueControllerClass();

void registerItemClasses();
void registerPlaylistManagerClass();
void registerCoordinatorClasses();

// The image loaders' mode for requests made from now on.
hosts::ArtworkMode catalogMode();
void setCatalogMode(hosts::ArtworkMode mode);

// Queue edits shared by the playlist manager and the queue controller; each
// keeps the current item current (moving its index) where it stays in the
// queue. Indexes are checked; a wrong one changes nothing and gives false.
bool removeFromPlaylist(Playlist& p, NSInteger index);
bool moveInPlaylist(Playlist& p, NSInteger from, NSInteger to);
// Insertion types of addPlaybackContext:...: after the current item, or at the end.
inline constexpr NSInteger kInsertAfterCurrent = 0;
inline constexpr NSInteger kInsertAtEnd = 1;
void insertIntoPlaylist(Playlist& p, id item, NSInteger insertionType);
void shufflePlaylist(Playlist& p, bool on);
// Calls an app completion later, on the main queue, with `feeder` (or none).
void completeLater(Block* completion, id feeder);

}  // namespace apple_music
