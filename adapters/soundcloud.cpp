// The SoundCloud adapter (host bundle identifier com.soundcloud.TouchApp).
//
// Its home object is the app's playback service, PlaybackService. The
// adapter cannot skip (it registers no skip handler), keeps no last-sent
// track, and sends nothing at all when there is no next item; every track it
// sends is marked not skipable. Whenever the app preloads the item after
// another, the next item (nextItemWithInteraction:) is sent with artwork from
// an image loader that the adapter makes once per process with the app's own
// loader class.
#include <mutex>

#include "adapters/apps.h"
#include "adapters/framework/adapter.h"

namespace adapters::soundcloud {

namespace {

using Service = Host<"PlaybackService">;

ClassSlot gPlaybackService{"PlaybackService"};
ClassSlot gImageLoader{"_TtC2UI11ImageLoader"};

// The argument of nextItemWithInteraction:.
constexpr long long kNoInteraction = 0;

void updateHandler();
Ref<> getImageLoader(id self, SEL);
void fetchOndeck(id self, SEL);
Ref<> serializeTrackImageSkipable(id self, SEL, id item, id image, BOOL skipable);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      Service::handlers<nullptr, updateHandler>(),  // the app cannot skip
      Service::method<"getImageLoader", getImageLoader>("@@:"),
      Service::hook<"preloadItemAfterItem:", void(id)>::after<sendsFetchOndeck>(),
      Service::method<"fetchOndeck", fetchOndeck>("v@:"),
      Service::method<"serializeTrack:image:skipable:", serializeTrackImageSkipable>("@@:@@B"),
      Service::property<"imageLoader", "setImageLoader:">(),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

// No last-sent track: this always sends again.
void updateHandler() {
  msgSend<void>(msgSend<Ref<>>(gPlaybackService.get(), "sharedInstance"_sel), "fetchOndeck"_sel);
}

// Makes the image loader on the first call in the process and gives it to
// that call's receiver; any other playback service has none.
Ref<> getImageLoader(id self, SEL) {
  static std::once_flag once;
  std::call_once(once, [self] {
    msgSend<void>(self, "setImageLoader:"_sel,
                  msgSend<Ref<>>(gImageLoader.get(), "makeForObjC"_sel));
  });
  return msgSend<Ref<>>(self, "imageLoader"_sel);
}

void fetchOndeck(id self, SEL) {
  Ref<> item = msgSend<Ref<>>(self, "nextItemWithInteraction:"_sel, kNoInteraction);
  if (!item) {
    noteNewestFetch(self, nil);  // no empty send
    return;
  }
  Ref<> loader = msgSend<Ref<>>(self, "getImageLoader"_sel);
  Ref<> url = msgSend<Ref<>>(item, "artworkURL"_sel);
  Ref<Block> loaded = completion<void(id)>(self, item, [item](id service, id image) {
    sendNextTrackMetadata(
        msgSend<Ref<>>(service, "serializeTrack:image:skipable:"_sel, item, image, NO));
  });
  // A failed load sends nothing.
  msgSend<void>(loader, "loadImageFrom:successCompletion:failureCompletion:"_sel, url, loaded.get(),
                static_cast<Block*>(nullptr));
}

Ref<> serializeTrackImageSkipable(id, SEL, id item, id image, BOOL skipable) {
  return TrackMetadata()
      .title(msgSend<Ref<>>(item, "title"_sel))
      .subtitle(msgSend<Ref<>>(item, "artistName"_sel))
      .skipable(skipable)
      .artwork(image)
      .dictionary();
}

}  // namespace

}  // namespace adapters::soundcloud
