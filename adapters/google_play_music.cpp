// The Google Play Music adapter (host bundle identifier com.google.PlayMusic).
//
// Its home object is the app's queue manager, MusicQueueManager, handed out
// by the app delegate. The next track is the element of `tracks` after
// `currentTrackIndex` (when `hasNext` says there is one; otherwise the empty
// send). The adapter remembers the last-sent track and sends nothing while
// the next track is unchanged, has the app's image fetcher load the album
// art, and sends from the fetcher's completion. A skip removes the next
// track through the manager's own removeTrackAtIndex:.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "uikit/UIKit.h"

namespace adapters::google_play_music {

namespace {

using QueueManager = Host<"MusicQueueManager">;

ClassSlot gOperationSequence{"GPMOperationSequence"};

// The album art request: its size in points and its quality.
constexpr CGSize kArtworkSize{60.0, 60.0};
constexpr long long kArtworkQuality = 1;

void skipHandler();
void updateHandler();
void manuallyUpdate(id self, SEL);
void fetchOndeck(id self, SEL);
Ref<> serializeTrackImage(id self, SEL, id track, id image);
void skipNext(id self, SEL);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      QueueManager::handlers<skipHandler, updateHandler>(),
      QueueManager::hook<"updatePlayState", void()>::after<sendsFetchOndeck>(),
      QueueManager::hook<"updateCurrentTrackAndIndex", void()>::after<sendsFetchOndeck>(),
      QueueManager::method<"manuallyUpdate", manuallyUpdate>("v@:"),
      QueueManager::method<"fetchOndeck", fetchOndeck>("v@:"),
      QueueManager::method<"serializeTrack:image:", serializeTrackImage>("@@:@@"),
      QueueManager::method<"skipNext", skipNext>("v@:"),
      QueueManager::property<"lastSentTrack", "setLastSentTrack:">(),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

Ref<> appDelegate() {
  Ref<> application = msgSend<Ref<>>(objc_getClass("UIApplication"), "sharedApplication"_sel);
  return msgSend<Ref<>>(application, "delegate"_sel);
}

// The app delegate's queue manager; nil when the delegate is not the app's.
Ref<> queueManager() {
  return sendIfAnswered<Ref<>>(appDelegate(), "musicQueueManager"_sel);
}

void skipHandler() {
  msgSend<void>(queueManager(), "skipNext"_sel);
}
void updateHandler() {
  msgSend<void>(queueManager(), "manuallyUpdate"_sel);
}

// Forgets the last-sent track, so that the next track is sent even if unchanged.
void manuallyUpdate(id self, SEL) {
  msgSend<void>(self, "setLastSentTrack:"_sel, nil);
  msgSend<void>(self, "fetchOndeck"_sel);
}

// The track after the current one, or nil when `tracks` has none.
Ref<> nextTrack(id self) {
  Ref<> tracks = msgSend<Ref<>>(self, "tracks"_sel);
  long long next = msgSend<long long>(self, "currentTrackIndex"_sel) + 1;
  if (next < 0 || static_cast<NSUInteger>(next) >= msgSend<NSUInteger>(tracks, "count"_sel)) {
    return nil;
  }
  return msgSend<Ref<>>(tracks, "objectAtIndexedSubscript:"_sel, static_cast<NSUInteger>(next));
}

void fetchOndeck(id self, SEL) {
  Ref<> next;
  if (msgSend<BOOL>(self, "hasNext"_sel)) next = nextTrack(self);
  if (!next) {
    sendNoNextTrack(self);  // the last-sent track stays as it is
    return;
  }
  // Recorded before the artwork arrives: a fetch during the download sends nothing more.
  if (!recordIfNotLastSent(self, next)) return;

  Ref<> url = msgSend<Ref<>>(objc_getClass("NSURL"), "URLWithString:"_sel,
                             msgSend<Ref<>>(next, "albumArtURLString"_sel));
  Ref<> services = sendIfAnswered<Ref<>>(appDelegate(), "appServiceManager"_sel);
  Ref<> fetcher = msgSend<Ref<>>(services, "imageFetcher"_sel);
  Ref<> sequence = msgSend<Ref<>>(gOperationSequence.get(), "new"_sel);
  Ref<Block> done = completion<void(id)>(self, next, [next](id manager, id image) {
    sendNextTrackMetadata(msgSend<Ref<>>(manager, "serializeTrack:image:"_sel, next, image));
  });
  sendDiscardingResult(fetcher,
                       "fetchImageWithURL:size:quality:operationSequence:completionHandler:"_sel,
                       url.get(), kArtworkSize, kArtworkQuality, sequence.get(), done.get());
}

// Title and album artist of the track, and its artwork when there is an image.
Ref<> serializeTrackImage(id, SEL, id track, id image) {
  return TrackMetadata()
      .title(msgSend<Ref<>>(track, "title"_sel))
      .subtitle(msgSend<Ref<>>(track, "albumArtistString"_sel))
      .artwork(image)
      .dictionary();
}

// Removes the next track; sends nothing itself (the app's own refresh of
// its current track reaches the hook).
void skipNext(id self, SEL) {
  // hasNext is the app's own idea and can say YES after the last track; the
  // app's removal raises for a row past the end, so the tracks bound it too.
  if (!msgSend<BOOL>(self, "hasNext"_sel) || !nextTrack(self)) return;
  msgSend<void>(self, "removeTrackAtIndex:"_sel,
                msgSend<long long>(self, "currentTrackIndex"_sel) + 1);
}

}  // namespace

}  // namespace adapters::google_play_music
