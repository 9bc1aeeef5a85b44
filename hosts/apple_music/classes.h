// The storage of the Music app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/ns_types.h"
#include "hosts/kit/host_app.h"
#include "hosts/kit/play_order.h"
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

// MPCMediaPlayerLegacyPlaylistManager
struct PlaylistManager : objc_object {
  hosts::PlayOrder playlist;  // the queue in play order, with the current item
  Ref<> player;               // the object the manager's player callbacks name
};

// MPAVQueueCoordinator: the player's queue, from the current item on.
struct QueueCoordinator : objc_object {
  Ref<> items;      // NSArray; empty while nothing plays
  Weak<> delegate;  // the queue controller that hears of changed items
};

// MPCQueueController
struct QueueController : objc_object {
  hosts::PlayOrder playlist;         // the queue in play order, with the current item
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

// The seed of the queue's shuffle (the same queue always shuffles the same way).
inline constexpr uint64_t kShuffleSeed = 0xC2B2AE3D27D4EB4Full;
// Insertion types of addPlaybackContext:...: after the current item, or at the end.
inline constexpr NSInteger kInsertAfterCurrent = 0;
inline constexpr NSInteger kInsertAtEnd = 1;

// What addPlaybackContext:... and queueFeederDidInvalidateRealShuffleType: do
// to the queue of the playlist manager or of the queue controller; false,
// doing nothing, for an object of another class. addContext calls the
// completion (if any) later on the main queue with a feeder of the context.
bool addContext(hosts::PlayOrder& p, id context, NSInteger insertionType, Block* completion);
bool shuffleAsFeederSays(hosts::PlayOrder& p, id feeder);

}  // namespace apple_music
