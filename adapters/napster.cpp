// The Napster adapter (host bundle identifier com.rhapsody.iphone.Napster3).
//
// Its home object is the app's player controller, RHPlayerController, which
// names the next item itself (`nextItem`). The adapter unwraps the item's
// track, takes the album image at once from the controller's own image
// provider and sends, within the hook, on every shuffle toggle and
// now-playing update: it remembers nothing between sends. Without a next
// track it sends a dictionary holding only "skipable" false, never the empty
// send. It cannot skip: only the update handler is registered, and it
// reaches the controller through RHAppDelegateRouter's app delegate.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "uikit/UIKit.h"

namespace adapters::napster {

namespace {

using PlayerController = Host<"RHPlayerController">;

ClassSlot gAppDelegateRouter{"RHAppDelegateRouter"};

// The album image's size.
constexpr CGSize kArtworkSize{60.0, 60.0};

void updateHandler();
void fetchOndeck(id self, SEL);
void sendOndeckMetadata(id self, SEL, id track);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      PlayerController::handlers<nullptr, updateHandler>(),  // the app cannot skip
      PlayerController::hook<"toggleShuffle", void()>::after<sendsFetchOndeck>(),
      PlayerController::hook<"updateNowPlayingState", void()>::after<sendsFetchOndeck>(),
      PlayerController::method<"fetchOndeck", fetchOndeck>("v@:"),
      PlayerController::method<"sendOndeckMetadata:", sendOndeckMetadata>("v@:@"),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

void updateHandler() {
  Ref<> delegate = msgSend<Ref<>>(gAppDelegateRouter.get(), "appDelegate"_sel);
  msgSend<void>(msgSend<Ref<>>(delegate, "playerController"_sel), "fetchOndeck"_sel);
}

// The next item's track (nil when any step gives nil), sent as it is.
void fetchOndeck(id self, SEL) {
  Ref<> entity = msgSend<Ref<>>(msgSend<Ref<>>(self, "nextItem"_sel), "playableEntity"_sel);
  Ref<> track = msgSend<Ref<>>(entity, "playableTrack"_sel);
  msgSend<void>(self, "sendOndeckMetadata:"_sel, track.get());
}

// Title, artist's name, "skipable" false and the album image (no placeholder)
// of the track; with a nil track "skipable" false alone. Always sent.
void sendOndeckMetadata(id self, SEL, id track) {
  TrackMetadata metadata;
  metadata.title(msgSend<Ref<>>(track, "name"_sel))
      .subtitle(msgSend<Ref<>>(msgSend<Ref<>>(track, "artist"_sel), "name"_sel))
      .skipable(false);
  Ref<> provider = msgSend<Ref<>>(self, "imageProvider"_sel);
  Ref<> image =
      msgSend<Ref<>>(provider, "imageForAlbum:size:usePlaceholder:promise:"_sel,
                     msgSend<Ref<>>(track, "album"_sel), kArtworkSize, NO, static_cast<id>(nil));
  metadata.artwork(image);
  sendNextTrackMetadata(metadata.dictionary());
}

}  // namespace

}  // namespace adapters::napster
