// The Anghami adapter (host bundle identifier com.anghami.anghami).
//
// Its home object is the app's play queue, ANGPlayQueue, which itself says
// which song comes next. The adapter remembers the last-sent song in an added
// property and sends nothing while the next song is unchanged, makes the empty
// send when there is no next song, has the app's own image downloader fetch
// the artwork, and sends from the downloader's callback. The handlers reach
// the current play queue through PlayQueueSingleton.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"

namespace adapters::anghami {

namespace {

using PlayQueue = Host<"ANGPlayQueue">;

// Shared by both handlers and by skipNext.
ClassSlot gPlayQueueSingleton{"PlayQueueSingleton"};
ClassSlot gImageDownloader{"ANGImageDownloader"};

// The size passed to imageDownloadSpecWithSize:.
constexpr long long kArtworkSize = 60;

void skipHandler();
void updateHandler();
void manuallyUpdate(id self, SEL);
void fetchOndeck(id self, SEL);
Ref<> serializeTrackImage(id self, SEL, id song, id image);
void skipNext(id self, SEL);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      PlayQueue::handlers<skipHandler, updateHandler>(),
      // Hooks: the app's own work, then fetchOndeck.
      PlayQueue::hook<"setIsShuffled:keepSameSong:", void(BOOL, BOOL)>::after<sendsFetchOndeck>(),
      PlayQueue::hook<"setCurrentIndex:userAction:report:",
                      BOOL(long long, BOOL, BOOL)>::after<sendsFetchOndeck>(),
      // Added methods and properties.
      PlayQueue::method<"manuallyUpdate", manuallyUpdate>("v@:"),
      PlayQueue::method<"fetchOndeck", fetchOndeck>("v@:"),
      PlayQueue::method<"serializeTrack:image:", serializeTrackImage>("@@:@@"),
      PlayQueue::method<"skipNext", skipNext>("v@:"),
      PlayQueue::property<"lastSentTrack", "setLastSentTrack:">(),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

Ref<> currentPlayQueue() {
  return msgSend<Ref<>>(gPlayQueueSingleton.get(), "currentPlayQueue"_sel);
}

void skipHandler() {
  msgSend<void>(currentPlayQueue(), "skipNext"_sel);
}
void updateHandler() {
  msgSend<void>(currentPlayQueue(), "manuallyUpdate"_sel);
}

// Forgets the last-sent song, so that the next song is sent even if unchanged.
void manuallyUpdate(id self, SEL) {
  msgSend<void>(self, "setLastSentTrack:"_sel, nil);
  msgSend<void>(self, "fetchOndeck"_sel);
}

void fetchOndeck(id self, SEL) {
  if (!msgSend<Ref<>>(self, "nextSong"_sel)) {
    sendNoNextTrack(self);  // the last-sent song stays as it is
    return;
  }
  Ref<> next = msgSend<Ref<>>(self, "nextSong"_sel);
  // Recorded before the artwork arrives: a fetch during the download sends nothing more.
  if (!recordIfNotLastSent(self, next)) return;

  Ref<> spec = msgSend<Ref<>>(next, "imageDownloadSpecWithSize:"_sel, kArtworkSize);
  Ref<> downloader = msgSend<Ref<>>(gImageDownloader.get(), "sharedInstance"_sel);
  Ref<Block> callback = completion<void()>(self, next, [downloader, spec, next](id queue) {
    BOOL thumbnail = YES;
    Ref<> image =
        msgSend<Ref<>>(downloader, "imageFromCacheForSpec:thumbnail:"_sel, spec, &thumbnail);
    Ref<> metadata = msgSend<Ref<>>(queue, "serializeTrack:image:"_sel, next, image);
    sendNextTrackMetadata(metadata);
  });
  sendDiscardingResult(downloader, "getImage:callback:"_sel, spec, callback.get());
}

// Title and artist of the song, and its artwork when there is an image.
Ref<> serializeTrackImage(id, SEL, id song, id image) {
  return TrackMetadata()
      .title(msgSend<Ref<>>(song, "title"_sel))
      .subtitle(msgSend<Ref<>>(song, "artistName"_sel))
      .artwork(image)
      .dictionary();
}

// Removes the next song through the class PlayQueueSingleton; sends nothing.
void skipNext(id self, SEL) {
  if (!msgSend<Ref<>>(self, "nextSong"_sel)) return;
  Ref<> next = msgSend<Ref<>>(self, "nextSong"_sel);
  msgSend<void>(gPlayQueueSingleton.get(), "removeSongFromQueue:"_sel, next);
}

}  // namespace

}  // namespace adapters::anghami
