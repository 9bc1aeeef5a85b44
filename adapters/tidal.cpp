// The TIDAL adapter (host bundle identifier com.aspiro.TIDAL).
//
// Its home object is the app's play queue manager,
// _TtC4WiMP16PlayQueueManager, which names the next item itself
// (`nextItem`). Every manager that initialises gets an image service of its
// own (WMPImageService), kept in an added property; the artwork is taken
// from it at once, or the app's default album image when it has none, so the
// fetch sends before it returns. The last-sent item keeps an unchanged next
// item from being sent twice. A skip removes the item after
// `currentPosition` through the manager's own removeItemAtIndex:. The
// handlers reach the manager through its sharedInstance.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"

namespace adapters::tidal {

namespace {

using Manager = Host<"_TtC4WiMP16PlayQueueManager">;

ClassSlot gManager{"_TtC4WiMP16PlayQueueManager"};
ClassSlot gImageService{"WMPImageService"};

// The size class of the album image and of the default album image.
constexpr long long kImageSize = 8;

void skipHandler();
void updateHandler();
void giveImageService(id manager);
void manuallyUpdate(id self, SEL);
void fetchOndeck(id self, SEL);
Ref<> serializeTrack(id self, SEL, id item);
void skipNext(id self, SEL);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      Manager::handlers<skipHandler, updateHandler>(),
      Manager::hook<"init", Ref<>()>::initialiser<giveImageService>(),
      Manager::hook<"playQueueDidChange", void()>::after<sendsFetchOndeck>(),
      Manager::method<"manuallyUpdate", manuallyUpdate>("v@:"),
      Manager::method<"fetchOndeck", fetchOndeck>("v@:"),
      Manager::method<"serializeTrack:", serializeTrack>("@@:@"),
      Manager::method<"skipNext", skipNext>("v@:"),
      Manager::property<"imageService", "setImageService:">(),
      Manager::property<"lastSentTrack", "setLastSentTrack:">(),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

Ref<> sharedManager() {
  return msgSend<Ref<>>(gManager.get(), "sharedInstance"_sel);
}

void skipHandler() {
  msgSend<void>(sharedManager(), "skipNext"_sel);
}
void updateHandler() {
  msgSend<void>(sharedManager(), "manuallyUpdate"_sel);
}

// After the manager's own init: an image service of its own.
void giveImageService(id manager) {
  Ref<> service = msgSend<Ref<>>(msgSend<Ref<>>(gImageService.get(), "alloc"_sel), "init"_sel);
  msgSend<void>(manager, "setImageService:"_sel, service);
}

// Forgets the last-sent item, so that the next item is sent even if unchanged.
void manuallyUpdate(id self, SEL) {
  msgSend<void>(self, "setLastSentTrack:"_sel, nil);
  msgSend<void>(self, "fetchOndeck"_sel);
}

// Sends within the call: the artwork is at hand.
void fetchOndeck(id self, SEL) {
  if (!msgSend<Ref<>>(self, "nextItem"_sel)) {
    sendNextTrackMetadata(nil);  // the last-sent item stays as it is
    return;
  }
  Ref<> next = msgSend<Ref<>>(self, "nextItem"_sel);
  if (!recordIfNotLastSent(self, next)) return;
  sendNextTrackMetadata(msgSend<Ref<>>(self, "serializeTrack:"_sel, next));
}

// Title and artist of the item, and its album's image from the manager's
// image service, or the default album image when the service has none.
Ref<> serializeTrack(id self, SEL, id item) {
  Ref<> service = msgSend<Ref<>>(self, "imageService"_sel);
  Ref<> album = msgSend<Ref<>>(objc_getClass("NSNumber"), "numberWithLongLong:"_sel,
                               msgSend<long long>(item, "albumId"_sel));
  Ref<> image = msgSend<Ref<>>(service, "imageForAlbumId:withImageResourceId:size:"_sel, album,
                               msgSend<Ref<>>(item, "imageResourceId"_sel), kImageSize);
  if (!image) image = msgSend<Ref<>>(service, "getDefaultAlbumImageForSize:"_sel, kImageSize);
  return TrackMetadata()
      .title(msgSend<Ref<>>(item, "title"_sel))
      .subtitle(msgSend<Ref<>>(item, "artistTitle"_sel))
      .artwork(image)
      .dictionary();
}

// Removes the item after the current position; the app's own queue change
// then reaches playQueueDidChange, which sends the new next item.
void skipNext(id self, SEL) {
  if (!msgSend<Ref<>>(self, "nextItem"_sel)) return;
  msgSend<void>(self, "removeItemAtIndex:"_sel,
                msgSend<long long>(self, "currentPosition"_sel) + 1);
}

}  // namespace

}  // namespace adapters::tidal
