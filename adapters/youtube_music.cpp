// The YouTube Music adapter (host bundle identifier com.google.ios.youtubemusic).
//
// Its home object is the app's queue controller, YTMQueueController: every
// hook, added method and property is on that class. Each controller registers
// its own pair of handlers when it initialises itself (commonInit), keeps the
// two notify tokens in added integer properties, and cancels them when it is
// deallocated. The adapter keeps no last-sent track: every fetch asks the
// app's image service for the next video's thumbnail (the first listed that
// is at least 60 points high on the main screen, else the last listed) and
// sends from its response. The skip removes the next video through the
// controller's own removeVideoAtIndex:. One more hook copies the playing
// video's media time into the system's now-playing information.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "foundation/NSValue.h"
#include "mediaplayer/MediaPlayer.h"
#include "uikit/UIKit.h"

namespace adapters::youtube_music {

namespace {

using QueueController = Host<"YTMQueueController">;

// Asked whether the controller has the long play selector.
ClassSlot gQueueController{"YTMQueueController"};
ClassSlot gImageService{"YTImageService"};

// The height a thumbnail must reach, in points of the main screen.
constexpr double kArtworkHeightPoints = 60.0;
// Entries handed out per fast-enumeration call over the thumbnails.
constexpr NSUInteger kEnumerationBatch = 16;

void skipFor(id controller);
void updateFor(id controller);
void keepTokens(id controller, const NotifyTokens& tokens);
void cancelHandlersOf(id controller);
bool touchesNextIndex(id self, Unused items, Unused reveal, long long index);
bool movesAtNextIndex(id self, id fromPath, id toPath);
bool removesNextIndex(id self, long long index);
bool removedRenderersAtNextIndex(id self, Unused automix, id indexes);
bool insertedRenderersAtNextIndex(id self, Unused automix, id indexes, Unused response);
void copyMediaTimeToNowPlaying(id self, double time, Unused total);
void fetchOndeck(id self, SEL);
Ref<> serializeTrackImage(id self, SEL, id video, id image);
void skipNext(id self, SEL);

constexpr const char* kLongPlay =
    "playItemAtIndex:autoPlaySource:isPlaybackControllerInternalTransition:atStartTime:";

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      // Handlers per controller, cancelled at its deallocation.
      QueueController::hook<"commonInit", void()>::handlersWithTokens<skipFor, updateFor,
                                                                      keepTokens>(),
      QueueController::hook<"dealloc", void()>::deallocation<cancelHandlersOf>(),
      // Queue changes at the position after the playing video, and reorderings.
      QueueController::hook<"addQueueItems:numItemsToReveal:atIndex:",
                            BOOL(id, long long, long long)>::conditional<touchesNextIndex>(),
      QueueController::hook<"moveItemAtIndexPath:toIndexPath:",
                            void(id, id)>::conditional<movesAtNextIndex>(),
      QueueController::hook<"removeVideoAtIndex:",
                            void(long long)>::conditional<removesNextIndex>(),
      QueueController::hook<"automixController:didRemoveRenderersAtIndexes:",
                            void(id, id)>::conditional<removedRenderersAtNextIndex>(),
      QueueController::hook<"automixController:didInsertRenderersAtIndexes:response:",
                            void(id, id, id)>::conditional<insertedRenderersAtNextIndex>(),
      QueueController::hook<"setAutoExtendPlaybackQueueEnabled:",
                            void(BOOL)>::after<sendsFetchOndeck>(),
      QueueController::hook<"updateMDXPlaybackOrder", void()>::after<sendsFetchOndeck>(),
      // Added methods.
      QueueController::method<"fetchOndeck", fetchOndeck>("v@:"),
      QueueController::method<"serializeTrack:image:", serializeTrackImage>("@@:@@"),
      QueueController::method<"skipNext", skipNext>("v@:"),
      // The playing video's media time, for the system's now-playing information.
      QueueController::hook<"contentVideoMediaTimeDidChangeToTime:totalMediaTime:",
                            void(double, double)>::after<copyMediaTimeToNowPlaying>(),
      QueueController::intProperty<"skipNextNotifyToken", "setSkipNextNotifyToken:">(),
      QueueController::intProperty<"manualUpdateNotifyToken", "setManualUpdateNotifyToken:">(),
      // Exactly one of the two play selectors, as the app's version has it.
      QueueController::hook<
          "playItemAtIndex:autoPlaySource:isPlaybackControllerInternalTransition:atStartTime:",
          void(long long, long long, BOOL, double)>::after<sendsFetchOndeck>()
          .only("long"),
      QueueController::hook<"playItemAtIndex:autoPlaySource:atStartTime:",
                            void(long long, long long, double)>::after<sendsFetchOndeck>()
          .only("short"),
  };
  return kSteps;
}

InstallReport install() {
  bool hasLongPlay = msgSend<BOOL>(gQueueController.get(), "instancesRespondToSelector:"_sel,
                                   sel_registerName(kLongPlay));
  return installSteps(steps(), hasLongPlay ? "long" : "short");
}

namespace {

long long nextIndex(id controller) {
  return msgSend<long long>(controller, "nextVideoIndex"_sel);
}

void skipFor(id controller) {
  msgSend<void>(controller, "skipNext"_sel);
}
void updateFor(id controller) {
  msgSend<void>(controller, "fetchOndeck"_sel);
}

// After the controller's own commonInit registered its handlers, which refer
// to it weakly: their tokens, kept on it.
void keepTokens(id controller, const NotifyTokens& tokens) {
  msgSend<void>(controller, "setSkipNextNotifyToken:"_sel, tokens.skip.value_or(0));
  msgSend<void>(controller, "setManualUpdateNotifyToken:"_sel, tokens.update.value_or(0));
}

// Before the controller's own dealloc: cancels the registrations it made, and
// nothing for a controller that never stored a token (it never ran commonInit).
void cancelHandlersOf(id controller) {
  cancelHandlers({QueueController::storedInt<"skipNextNotifyToken">(controller),
                  QueueController::storedInt<"manualUpdateNotifyToken">(controller)});
}

bool touchesNextIndex(id self, Unused, Unused, long long index) {
  return index == nextIndex(self);
}

bool movesAtNextIndex(id self, id fromPath, id toPath) {
  if (msgSend<long long>(fromPath, "row"_sel) == nextIndex(self)) return true;
  return msgSend<long long>(toPath, "row"_sel) == nextIndex(self);
}

bool removesNextIndex(id self, long long index) {
  return index == nextIndex(self);
}

bool containsNextIndex(id self, id indexes) {
  return msgSend<BOOL>(indexes, "containsIndex:"_sel, static_cast<NSUInteger>(nextIndex(self)));
}
bool removedRenderersAtNextIndex(id self, Unused, id indexes) {
  return containsNextIndex(self, indexes);
}
bool insertedRenderersAtNextIndex(id self, Unused, id indexes, Unused) {
  return containsNextIndex(self, indexes);
}

// The media time of the playing video becomes the elapsed time of the
// system's now-playing information; without information nothing changes.
void copyMediaTimeToNowPlaying(id, double time, Unused) {
  Ref<> center = msgSend<Ref<>>(objc_getClass("MPNowPlayingInfoCenter"), "defaultCenter"_sel);
  Ref<> info = msgSend<Ref<>>(msgSend<Ref<>>(center, "nowPlayingInfo"_sel), "mutableCopy"_sel);
  if (!info) return;
  msgSend<void>(info, "setObject:forKeyedSubscript:"_sel,
                msgSend<Ref<>>(objc_getClass("NSNumber"), "numberWithDouble:"_sel, time),
                MPNowPlayingInfoPropertyElapsedPlaybackTime);
  msgSend<void>(center, "setNowPlayingInfo:"_sel, info);
}

Ref<> nextVideoOf(id self) {
  if (msgSend<BOOL>(self, "respondsToSelector:"_sel, "nextVideo"_sel))
    return msgSend<Ref<>>(self, "nextVideo"_sel);
  BOOL autoplay = msgSend<BOOL>(self, "hasAutoplayVideo"_sel);
  return msgSend<Ref<>>(self, "nextVideoWithAutoplay:"_sel, autoplay);
}

// The first thumbnail at least 60 points high on the main screen (the scale
// asked afresh for each), else the last one listed.
Ref<> chooseThumbnail(id thumbnails) {
  NSFastEnumerationState state{};
  id batch[kEnumerationBatch];
  id chosen = nil;
  for (;;) {
    NSUInteger n = msgSend<NSUInteger>(thumbnails, "countByEnumeratingWithState:objects:count:"_sel,
                                       &state, batch, kEnumerationBatch);
    if (n == 0) break;
    for (NSUInteger i = 0; i < n; ++i) {
      id entry = state.itemsPtr[i];
      Ref<> screen = msgSend<Ref<>>(objc_getClass("UIScreen"), "mainScreen"_sel);
      double threshold = kArtworkHeightPoints * msgSend<double>(screen, "scale"_sel);
      chosen = entry;
      if (threshold <= static_cast<double>(msgSend<uint32_t>(entry, "height"_sel))) return chosen;
    }
  }
  return chosen;
}

Ref<> imageService() {
  Ref<> application = msgSend<Ref<>>(objc_getClass("UIApplication"), "sharedApplication"_sel);
  Ref<> delegate = msgSend<Ref<>>(application, "delegate"_sel);
  Ref<> gimme = sendIfAnswered<Ref<>>(delegate, "gimme"_sel);
  return sendIfAnswered<Ref<>>(gimme, "instanceForType:"_sel, gImageService.get());
}

void fetchOndeck(id self, SEL) {
  Ref<> video = nextVideoOf(self);
  Ref<> thumbnails;
  if (video && msgSend<BOOL>(video, "hasThumbnail"_sel))
    thumbnails = msgSend<Ref<>>(msgSend<Ref<>>(video, "thumbnail"_sel), "thumbnailsArray"_sel);
  if (msgSend<NSUInteger>(thumbnails, "count"_sel) == 0) {
    sendNoNextTrack(self);
    return;
  }
  Ref<> entry = chooseThumbnail(thumbnails);
  Ref<> url = msgSend<Ref<>>(objc_getClass("NSURL"), "URLWithString:"_sel,
                             msgSend<Ref<>>(entry, "URL"_sel));
  // The response holds the video and refers to the controller weakly; there
  // is no error block, so a failed request sends nothing.
  Ref<Block> response = completion<void(id)>(self, video, [video](id controller, id image) {
    sendNextTrackMetadata(msgSend<Ref<>>(controller, "serializeTrack:image:"_sel, video, image));
  });
  sendDiscardingResult(imageService(), "makeImageRequestWithURL:responseBlock:errorBlock:"_sel, url,
                       response.get(), static_cast<Block*>(nullptr));
}

// Title and byline where the video has them, the artwork, and "skipable"
// false only while the playing item is the last of the queue.
Ref<> serializeTrackImage(id self, SEL, id video, id image) {
  TrackMetadata metadata;
  if (msgSend<BOOL>(video, "hasTitle"_sel))
    metadata.title(msgSend<Ref<>>(msgSend<Ref<>>(video, "title"_sel), "accessibilityLabel"_sel));
  if (msgSend<BOOL>(video, "hasShortBylineText"_sel))
    metadata.subtitle(
        msgSend<Ref<>>(msgSend<Ref<>>(video, "shortBylineText"_sel), "accessibilityLabel"_sel));
  metadata.artwork(image);
  long long playing = msgSend<long long>(self, "nowPlayingIndex"_sel);
  if (playing + 1 == msgSend<long long>(self, "queueCount"_sel)) metadata.skipable(false);
  return metadata.dictionary();
}

// Hands the next index to the app's own removal, which leaves the queue
// alone when no video stands there; the removal's hook fetches again.
void skipNext(id self, SEL) {
  msgSend<void>(self, "removeVideoAtIndex:"_sel, nextIndex(self));
}

}  // namespace

}  // namespace adapters::youtube_music
