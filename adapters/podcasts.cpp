// The Podcasts adapter (host bundle identifier com.apple.podcasts).
//
// Its home object is the app's shared playback queue controller,
// MTPlaybackQueueController: every added method and the last-sent property go
// onto that class, and the handlers reach it through its sharedInstance. The
// next episode is the one after the current one in the controller's
// manifest; the adapter hears of changes through the app's own
// "IMPlayerManifestDidChange", which every controller made after load
// observes. The "skipable" flag comes from the manifest's up-next list. The
// last-sent episode keeps an unchanged next episode from being sent twice and
// is cleared by every empty send.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "mediaplayer/MPNowPlayingInfoCenter.h"
#include "notifications/NSNotificationCenter.h"
#include "uikit/UIKit.h"

namespace adapters::podcasts {

namespace {

using AppDelegate = Host<"MTAppDelegate_Shared">;
using QueueController = Host<"MTPlaybackQueueController">;

// Shared by both handlers and the launch hook.
ClassSlot gQueueController{"MTPlaybackQueueController"};

constexpr CGSize kArtworkSize{60.0, 60.0};

void skipHandler();
void updateHandler();
void makeSharedController(id delegate);
void observeManifest(id controller);
Ref<> serializeTrackImageSkipable(id self, SEL, id episode, id image, BOOL skipable);
Ref<> getManifest(id self, SEL);
void manuallyUpdate(id self, SEL);
void fetchOndeck(id self, SEL);
void fetchOndeckFromItemSkipable(id self, SEL, id episode, BOOL skipable);
void skipNext(id self, SEL);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      QueueController::handlers<skipHandler, updateHandler>(),
      AppDelegate::hook<"application:didFinishLaunchingWithOptions:",
                        BOOL(id, id)>::before<makeSharedController>(),
      QueueController::hook<"init", Ref<>()>::initialiser<observeManifest>(),
      QueueController::method<"serializeTrack:image:skipable:", serializeTrackImageSkipable>(
          "@@:@@B"),
      QueueController::method<"getManifest", getManifest>("@@:"),
      QueueController::method<"manuallyUpdate", manuallyUpdate>("v@:"),
      QueueController::method<"fetchOndeck", fetchOndeck>("v@:"),
      QueueController::method<"fetchOndeckFromItem:skipable:", fetchOndeckFromItemSkipable>(
          "v@:@B"),
      QueueController::method<"skipNext", skipNext>("v@:"),
      QueueController::property<"lastSentEpisode", "setLastSentEpisode:">(),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

Ref<> sharedController() {
  return msgSend<Ref<>>(gQueueController.get(), "sharedInstance"_sel);
}

void skipHandler() {
  msgSend<void>(sharedController(), "skipNext"_sel);
}

// The same steps as manuallyUpdate, sent directly.
void updateHandler() {
  Ref<> controller = sharedController();
  msgSend<void>(controller, "setLastSentEpisode:"_sel, nil);
  msgSend<void>(controller, "fetchOndeck"_sel);
}

// Before the app's own launch code: the shared controller is made (and so
// observes the manifest) first.
void makeSharedController(id) {
  (void)sharedController();
}

void observeManifest(id controller) {
  msgSend<void>(NSNotificationCenter::defaultCenter(), "addObserver:selector:name:object:"_sel,
                controller, "fetchOndeck"_sel, "IMPlayerManifestDidChange"_ns, nil);
}

Ref<> serializeTrackImageSkipable(id, SEL, id episode, id image, BOOL skipable) {
  return TrackMetadata()
      .title(msgSend<Ref<>>(episode, "title"_sel))
      .subtitle(msgSend<Ref<>>(episode, "subtitle"_sel))
      .skipable(skipable)
      .artwork(image)
      .dictionary();
}

bool answers(id self, SEL sel) {
  return msgSend<BOOL>(self, "respondsToSelector:"_sel, sel);
}

Ref<> getManifest(id self, SEL) {
  if (answers(self, "manifest"_sel)) return msgSend<Ref<>>(self, "manifest"_sel);
  if (answers(self, "compositeManifest"_sel)) return msgSend<Ref<>>(self, "compositeManifest"_sel);
  return nil;
}

void manuallyUpdate(id self, SEL) {
  msgSend<void>(self, "setLastSentEpisode:"_sel, nil);
  msgSend<void>(self, "fetchOndeck"_sel);
}

// The index after the current one; 1 while no episode is current.
NSUInteger nextIndex(id manifest) {
  auto current = msgSend<long long>(manifest, "currentIndex"_sel);
  if (current == static_cast<long long>(NSNotFound)) return 1;
  return static_cast<NSUInteger>(current + 1);
}

bool hasEpisodeAt(id manifest, NSUInteger index) {
  return msgSend<NSUInteger>(manifest, "count"_sel) > index;
}

// Whether the next episode may be skipped, from the up-next list.
bool isSkipable(id manifest) {
  Ref<> upNext = msgSend<Ref<>>(manifest, "upNextManifest"_sel);
  NSUInteger size = msgSend<NSUInteger>(upNext, "count"_sel);
  if (size == 0) return false;
  if (size == 1) return !msgSend<BOOL>(manifest, "isPlayingFromUpNext"_sel);
  return true;
}

void fetchOndeck(id self, SEL) {
  Ref<> manifest = msgSend<Ref<>>(self, "getManifest"_sel);
  NSUInteger next = nextIndex(manifest);
  if (!hasEpisodeAt(manifest, next)) {
    sendNoNextTrack(self);
    msgSend<void>(self, "setLastSentEpisode:"_sel, nil);
    return;
  }
  BOOL skipable = isSkipable(manifest);
  Ref<> episode = msgSend<Ref<>>(manifest, "objectAtIndex:"_sel, next);
  msgSend<void>(self, "fetchOndeckFromItem:skipable:"_sel, episode, skipable);
  // Recorded right after the request started, whether or not it did.
  msgSend<void>(self, "setLastSentEpisode:"_sel, episode);
}

// Requests the episode's artwork and sends from its completion, unless it
// is the episode last sent. The completion does nothing once the controller
// is gone, since the dictionary is made by the controller.
void fetchOndeckFromItemSkipable(id self, SEL, id episode, BOOL skipable) {
  if (msgSend<BOOL>(msgSend<Ref<>>(self, "lastSentEpisode"_sel), "isEqual:"_sel, episode)) return;
  Ref<Block> done = completion<void(id)>(
      self, episode, [held = Ref<>(episode), skipable](id controller, id image) {
        sendNextTrackMetadata(msgSend<Ref<>>(controller, "serializeTrack:image:skipable:"_sel, held,
                                             image, skipable));
      });
  msgSend<void>(episode, "retrieveArtwork:withSize:"_sel, done.get(), kArtworkSize);
}

// Removes the episode after the current one, by its index where the app can,
// else by its identifier; fetches again only when the app says it removed it.
void skipNext(id self, SEL) {
  Ref<> manifest = msgSend<Ref<>>(self, "getManifest"_sel);
  NSUInteger next = nextIndex(manifest);
  if (!hasEpisodeAt(manifest, next)) return;
  BOOL removed = NO;
  if (answers(self, "nowPlayingInfoCenter:removeItemAtOffset:"_sel)) {
    Ref<> center = msgSend<Ref<>>(objc_getClass("MPNowPlayingInfoCenter"),
                                  "infoCenterForPlayerID:"_sel, "Podcasts"_ns);
    removed = msgSend<BOOL>(self, "nowPlayingInfoCenter:removeItemAtOffset:"_sel, center,
                            static_cast<long long>(next));
  } else if (answers(self, "removeItemWithContentID:"_sel)) {
    Ref<> episode = msgSend<Ref<>>(manifest, "objectAtIndex:"_sel, next);
    removed = msgSend<BOOL>(self, "removeItemWithContentID:"_sel,
                            msgSend<Ref<>>(episode, "contentItemIdentifier"_sel));
  }
  if (removed) msgSend<void>(self, "fetchOndeck"_sel);
}

}  // namespace

}  // namespace adapters::podcasts
