// The Apple Music adapter (host bundle identifier com.apple.Music).
//
// The app keeps its queue in one of two forms, and the adapter picks its way
// once, at load: with the legacy playlist manager
// (MPCMediaPlayerLegacyPlaylistManager) present it hooks and extends that
// class; otherwise it works on the queue controller (MPCQueueController) and
// its coordinator (MPAVQueueCoordinator). Either way the next track is an
// item of the app's queue, its artwork comes from the item's artwork catalog
// (or the app's no-art placeholder), and a plain function turns item and
// image into the metadata dictionary. Nothing is remembered between sends.
//
// The handlers message no host object: they post "skipNext" or
// "manualUpdate" on the app's default notification center, and the app's
// queue objects, registered as observers when the app makes them, do the
// work. Skipping sends the new next track from the adapter itself (the
// playlist manager at once, the controller from the removal's completion).
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "notifications/NSNotificationCenter.h"
#include "uikit/UIKit.h"

namespace adapters::apple_music {

namespace {

using PlaylistManager = Host<"MPCMediaPlayerLegacyPlaylistManager">;
using QueueCoordinator = Host<"MPAVQueueCoordinator">;
using QueueController = Host<"MPCQueueController">;

constexpr const char* kPlaylistWay = "playlist";
constexpr const char* kCoordinatorWay = "coordinator";

ClassSlot gPlaylistManager{"MPCMediaPlayerLegacyPlaylistManager"};
ClassSlot gPlaceholderArtwork{"MPPlaceholderArtwork"};
ClassSlot gGenericItem{"MPCModelGenericAVItem"};
ClassSlot gMediaItem{"MPMediaItem"};

// The catalog's fitting size and the media item's own image size, in points.
constexpr CGSize kArtworkSize{60.0, 60.0};
// The media type whose no-art placeholder stands in for a missing catalog.
constexpr long long kPlaceholderMediaType = 1;
// How many items the coordinator keeps loaded ahead, whatever the app prefers.
constexpr long long kPreferredQueueDepth = 7;

void skipHandler();
void updateHandler();
void observeSkipAndUpdate(id manager);
void observeSkip(id controller);
void observeUpdate(id controller, id coordinator);
void fetchCoordinatorOf(id controller, id coordinator);
void wrapCompletion(id manager, Ref<>& context, long long& insertionType, Ref<Block>& completion);
bool movesNext(id manager, long long from, long long to, BOOL intoHardQueue);
bool removesNext(id manager, long long index);
void playlistFetchOndeck(id self, SEL);
void playlistSkipNext(id self, SEL);
Ref<> nextItem(id self, SEL);
void coordinatorFetchOndeck(id self, SEL);
void controllerSkipNext(id self, SEL);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      // The playlist-manager way. Its handlers relay the requests to the
      // managers, which observe both.
      PlaylistManager::handlers<skipHandler, updateHandler>().only(kPlaylistWay),
      PlaylistManager::hook<"init", Ref<>()>::initialiser<observeSkipAndUpdate>().only(
          kPlaylistWay),
      PlaylistManager::hook<"player:currentItemDidChangeFromItem:toItem:",
                            void(id, id, id)>::after<sendsFetchOndeck>()
          .only(kPlaylistWay),
      PlaylistManager::hook<"queueFeederDidInvalidateRealShuffleType:",
                            void(id)>::after<sendsFetchOndeck>()
          .only(kPlaylistWay),
      PlaylistManager::hook<"addPlaybackContext:toQueueWithInsertionType:completionHandler:",
                            void(id, long long, Block*)>::before<wrapCompletion>()
          .only(kPlaylistWay),
      PlaylistManager::hook<"moveItemAtPlaybackIndex:toPlaybackIndex:intoHardQueue:",
                            void(long long, long long, BOOL)>::conditional<movesNext>()
          .only(kPlaylistWay),
      PlaylistManager::hook<"removeItemAtPlaybackIndex:",
                            void(long long)>::conditional<removesNext>()
          .only(kPlaylistWay),
      PlaylistManager::method<"fetchOndeck", playlistFetchOndeck>("v@:").only(kPlaylistWay),
      PlaylistManager::method<"skipNext", playlistSkipNext>("v@:").only(kPlaylistWay),
      // The queue-coordinator way. Its handlers relay the requests to the
      // controllers (skips) and their coordinators (updates).
      QueueController::handlers<skipHandler, updateHandler>().only(kCoordinatorWay),
      QueueCoordinator::method<"nextItem", nextItem>("@@:").only(kCoordinatorWay),
      QueueCoordinator::method<"fetchOndeck", coordinatorFetchOndeck>("v@:").only(kCoordinatorWay),
      QueueCoordinator::hook<"_preferredQueueDepthWithFirstItem:",
                             long long(id)>::returns<kPreferredQueueDepth>()
          .only(kCoordinatorWay),
      QueueController::hook<"init", Ref<>()>::initialiser<observeSkip>().only(kCoordinatorWay),
      QueueController::hook<"setQueueCoordinator:", void(id)>::after<observeUpdate>().only(
          kCoordinatorWay),
      QueueController::method<"skipNext", controllerSkipNext>("v@:").only(kCoordinatorWay),
      QueueController::hook<"queueCoordinatorDidChangeItems:",
                            void(id)>::after<fetchCoordinatorOf>()
          .only(kCoordinatorWay),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps(), gPlaylistManager.get() ? kPlaylistWay : kCoordinatorWay);
}

namespace {

NSNotificationCenter* defaultCenter() {
  return NSNotificationCenter::defaultCenter();
}

// Both handlers relay the request to the queue objects that observe it.
void skipHandler() {
  msgSend<void>(defaultCenter(), "postNotificationName:object:"_sel, kSkipNext, nil);
}
void updateHandler() {
  msgSend<void>(defaultCenter(), "postNotificationName:object:"_sel, kManualUpdate, nil);
}

void observe(id observer, SEL selector, NSString* name) {
  msgSend<void>(defaultCenter(), "addObserver:selector:name:object:"_sel, observer, selector, name,
                nil);
}

void observeSkipAndUpdate(id manager) {
  observe(manager, "skipNext"_sel, kSkipNext);
  observe(manager, "fetchOndeck"_sel, kManualUpdate);
}

void observeSkip(id controller) {
  observe(controller, "skipNext"_sel, kSkipNext);
}

// The coordinator, not the controller, answers update requests.
void observeUpdate(id, id coordinator) {
  observe(coordinator, "fetchOndeck"_sel, kManualUpdate);
}

void fetchCoordinatorOf(id, id coordinator) {
  msgSend<void>(coordinator, "fetchOndeck"_sel);
}

// The app's completion, then a fetch: a new playback context is fetched once
// the app says it was added. The manager is not kept alive by the wrapper;
// once it is gone only the app's own completion runs.
void wrapCompletion(id manager, Ref<>&, long long&, Ref<Block>& completion) {
  completion = makeBlock<void(id)>([app = completion, home = Weak<>(manager)](id feeder) {
    if (app) callBlock<void>(app.get(), feeder);
    if (Ref<> alive = home.lock()) msgSend<void>(alive, "fetchOndeck"_sel);
  });
}

long long nextIndex(id manager) {
  return msgSend<long long>(manager, "currentIndex"_sel) + 1;
}

bool movesNext(id manager, long long from, long long to, BOOL) {
  long long next = nextIndex(manager);
  return from == next || to == next;
}

bool removesNext(id manager, long long index) {
  return index == nextIndex(manager);
}

// The metadata of an item: its title as its class names it, its artist, and
// the image (a media item falls back to its own artwork); never "skipable".
Ref<> serializeItem(id item, id image) {
  TrackMetadata metadata;
  Ref<> picture(image);
  if (msgSend<BOOL>(item, "isKindOfClass:"_sel, gGenericItem.get())) {
    metadata.title(msgSend<Ref<>>(item, "mainTitle"_sel));
  } else if (msgSend<BOOL>(item, "isKindOfClass:"_sel, gMediaItem.get())) {
    metadata.title(msgSend<Ref<>>(item, "title"_sel));
    if (!picture) {
      Ref<> artwork = msgSend<Ref<>>(item, "artwork"_sel);
      picture = msgSend<Ref<>>(artwork, "imageWithSize:"_sel, kArtworkSize);
    }
  }
  metadata.subtitle(msgSend<Ref<>>(item, "artist"_sel));
  return metadata.artwork(picture).dictionary();
}

// Sends the item with its catalog's image (from the catalog's completion,
// each time it calls), or at once with the no-art placeholder.
void sendWithArtwork(id home, id item) {
  Ref<Block> catalogBlock = msgSend<Ref<Block>>(item, "artworkCatalogBlock"_sel);
  Ref<> catalog = catalogBlock ? callBlock<Ref<>>(catalogBlock.get()) : Ref<>();
  if (!catalog) {
    Ref<> placeholder = msgSend<Ref<>>(
        gPlaceholderArtwork.get(), "noArtPlaceholderImageForMediaType:"_sel, kPlaceholderMediaType);
    noteNewestFetch(home, item);
    sendNextTrackMetadata(serializeItem(item, placeholder));
    return;
  }
  msgSend<void>(catalog, "setFittingSize:"_sel, kArtworkSize);
  Ref<> screen = msgSend<Ref<>>(objc_getClass("UIScreen"), "mainScreen"_sel);
  msgSend<void>(catalog, "setDestinationScale:"_sel, msgSend<double>(screen, "scale"_sel));
  // Holds the item, not the queue object: the send needs nothing else.
  Ref<Block> done = trackCompletion<void(id)>(home, item, [held = Ref<>(item)](id image) {
    sendNextTrackMetadata(serializeItem(held, image));
  });
  msgSend<void>(catalog, "requestImageWithCompletionHandler:"_sel, done.get());
}

void sendItemOrNothing(id home, Ref<> item) {
  if (!item) {
    sendNoNextTrack(home);
    return;
  }
  sendWithArtwork(home, item);
}

Ref<> playlistItem(id manager, long long index) {
  return msgSend<Ref<>>(manager, "metadataItemForPlaylistIndex:"_sel, index);
}

// The item after the current one; no wrap-around at the end.
void playlistFetchOndeck(id self, SEL) {
  sendItemOrNothing(self, playlistItem(self, nextIndex(self)));
}

// Removes the item after the current one, or at the end of the playlist the
// first item, then sends the item now at that index itself (after the
// removal's own hook may have sent it already).
void playlistSkipNext(id self, SEL) {
  long long target = nextIndex(self);
  if (!playlistItem(self, target)) {
    if (msgSend<long long>(self, "currentIndex"_sel) == 0) {
      msgSend<void>(self, "fetchOndeck"_sel);
      return;
    }
    target = 0;
  }
  msgSend<void>(self, "removeItemAtPlaybackIndex:"_sel, target);
  if (Ref<> item = playlistItem(self, target)) sendWithArtwork(self, item);
}

// Element 1 of the coordinator's items, when there are at least two.
Ref<> nextItem(id self, SEL) {
  Ref<> items = msgSend<Ref<>>(self, "items"_sel);
  if (!items || msgSend<NSUInteger>(items, "count"_sel) < 2) return nil;
  return msgSend<Ref<>>(items, "objectAtIndex:"_sel, NSUInteger{1});
}

void coordinatorFetchOndeck(id self, SEL) {
  sendItemOrNothing(self, msgSend<Ref<>>(self, "nextItem"_sel));
}

// Asks the app to remove the next item; its completion fetches from the
// controller's coordinator, while the controller still exists.
void controllerSkipNext(id self, SEL) {
  Ref<> coordinator = msgSend<Ref<>>(self, "queueCoordinator"_sel);
  Ref<> item = msgSend<Ref<>>(coordinator, "nextItem"_sel);
  if (!item) return;
  Ref<Block> removed = completion<void()>(self, [](id controller) {
    msgSend<void>(msgSend<Ref<>>(controller, "queueCoordinator"_sel), "fetchOndeck"_sel);
  });
  msgSend<void>(self, "removeContentItemID:completion:"_sel,
                msgSend<Ref<>>(item, "contentItemID"_sel), removed.get());
}

}  // namespace

}  // namespace adapters::apple_music
