// The VOX adapter (host bundle identifier com.coppertino.VoxMobile).
//
// Its home object is the app's player queue, VOXPlayerQueue. Each queue
// registers its own pair of handlers when it finishes init; the handlers hold
// it for good. The adapter keeps no last-sent track: every queue change asks
// the app's image cache for the next playable item's small artwork and sends
// from the cache's answer, with the artwork or, when the fetch fails,
// without it. Every track it sends is skipable; the skip removes the next
// playable item through the queue's own removeItem:.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"

namespace adapters::vox {

namespace {

using PlayerQueue = Host<"VOXPlayerQueue">;

ClassSlot gImageFetcher{"VOXImageFetcher"};
ClassSlot gImageCache{"HNKCache"};

void skipFor(id queue);
void updateFor(id queue);
void skipNext(id self, SEL);
void fetchOndeck(id self, SEL);
Ref<> serializeTrackImage(id self, SEL, id item, id image);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      // Handlers per queue, registered once its own init has run.
      PlayerQueue::hook<"init", Ref<>()>::handlersHolding<skipFor, updateFor>(),
      PlayerQueue::hook<"queueDidChange", void()>::after<sendsFetchOndeck>(),
      PlayerQueue::method<"skipNext", skipNext>("v@:"),
      PlayerQueue::method<"fetchOndeck", fetchOndeck>("v@:"),
      PlayerQueue::method<"serializeTrack:image:", serializeTrackImage>("@@:@@"),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

void skipFor(id queue) {
  msgSend<void>(queue, "skipNext"_sel);
}
void updateFor(id queue) {
  msgSend<void>(queue, "fetchOndeck"_sel);
}

void fetchOndeck(id self, SEL) {
  Ref<> item = msgSend<Ref<>>(self, "nextPlayableItem"_sel);
  if (!item) {
    sendNoNextTrack(self);
    return;
  }
  Ref<> url = msgSend<Ref<>>(objc_getClass("NSURL"), "URLWithString:"_sel,
                             msgSend<Ref<>>(item, "artworkURL"_sel));
  Ref<> fetcher = msgSend<Ref<>>(gImageFetcher.get(), "fetcherURL:"_sel, url);
  Ref<> cache = msgSend<Ref<>>(gImageCache.get(), "sharedCache"_sel);
  // Both hold the item and refer to the queue weakly; a failed fetch still
  // sends the track, without artwork.
  Ref<Block> success = completion<void(id)>(self, item, [item](id queue, id image) {
    sendNextTrackMetadata(msgSend<Ref<>>(queue, "serializeTrack:image:"_sel, item, image));
  });
  Ref<Block> failure = completion<void(id)>(self, item, [item](id queue, id) {
    sendNextTrackMetadata(msgSend<Ref<>>(queue, "serializeTrack:image:"_sel, item, nil));
  });
  // The image cache's format for the artwork sent.
  NSString* format = "smallArtworkCache"_ns;
  sendDiscardingResult(cache, "fetchImageForFetcher:formatName:success:failure:"_sel, fetcher,
                       format, success.get(), failure.get());
}

// Name and artist of the item, its artwork when there is an image, and
// "skipable" true.
Ref<> serializeTrackImage(id, SEL, id item, id image) {
  return TrackMetadata()
      .title(msgSend<Ref<>>(item, "name"_sel))
      .subtitle(msgSend<Ref<>>(item, "artist"_sel))
      .artwork(image)
      .skipable(true)
      .dictionary();
}

// Removes the next playable item; sends nothing itself (the app's
// queueDidChange does).
void skipNext(id self, SEL) {
  Ref<> item = msgSend<Ref<>>(self, "nextPlayableItem"_sel);
  if (item) msgSend<void>(self, "removeItem:"_sel, item);
}

}  // namespace

}  // namespace adapters::vox
