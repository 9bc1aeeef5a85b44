// The Musi adapter (host bundle identifier com.feelthemusi.musi).
//
// Its home object is the app's playback session, MMusicSession, which itself
// says whether a next track exists and which one it is. The adapter adds an
// isShuffling test, remembers the last-sent track (and sends an unchanged next
// track only once, the update request included), takes the thumbnail from the
// app's SDImageCache disk cache or has SDWebImageManager download it, and
// marks every track skipable. A skip has the app's track provider hand out
// its next track, then fetches. The handlers reach the session through the
// app delegate's chain of view controllers.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "adapters/framework/sd_web_image.h"

namespace adapters::musi {

namespace {

using Session = Host<"MMusicSession">;

// The settings mode of shuffled play.
constexpr long long kShuffledMode = 2;

void skipHandler();
void updateHandler();
BOOL isShuffling(id self, SEL);
void skipNext(id self, SEL);
void fetchOndeck(id self, SEL);
Ref<> serializeTrackImage(id self, SEL, id track, id image);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      Session::handlers<skipHandler, updateHandler>(),
      // Hooks: the app's own work, then fetchOndeck.
      Session::hook<"updateNowPlayingCenterWithInfo:", void(id)>::after<sendsFetchOndeck>(),
      Session::hook<"musicControllerSettingsDidChangeMode:", void(id)>::after<sendsFetchOndeck>(),
      Session::hook<"musicControllerDidChangeUpNextQueue:sender:",
                    void(id, id)>::after<sendsFetchOndeck>(),
      // Added methods and the property.
      Session::method<"isShuffling", isShuffling>("B@:"),
      Session::method<"skipNext", skipNext>("v@:"),
      Session::method<"fetchOndeck", fetchOndeck>("v@:"),
      Session::method<"serializeTrack:image:", serializeTrackImage>("@@:@@"),
      Session::property<"lastSentTrack", "setLastSentTrack:">(),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

// The playback session, from the application's delegate through the app's
// view controllers; nil wherever a link gives nil.
Ref<> nowPlayingSession() {
  Ref<> link = msgSend<Ref<>>(objc_getClass("UIApplication"), "sharedApplication"_sel);
  for (SEL next : {"delegate"_sel, "window"_sel, "rootViewController"_sel, "mainViewController"_sel,
                   "nowPlayingViewController"_sel, "session"_sel}) {
    link = sendIfAnswered<Ref<>>(link, next);
  }
  return link;
}

void skipHandler() {
  msgSend<void>(nowPlayingSession(), "skipNext"_sel);
}
// The last-sent track stays: an unchanged next track is not sent again.
void updateHandler() {
  msgSend<void>(nowPlayingSession(), "fetchOndeck"_sel);
}

BOOL isShuffling(id self, SEL) {
  Ref<> settings = msgSend<Ref<>>(self, "settings"_sel);
  return settings && msgSend<long long>(settings, "mode"_sel) == kShuffledMode;
}

// Has the track provider hand out the next track, so that the one after it
// comes next, then sends that one.
void skipNext(id self, SEL) {
  if (!msgSend<BOOL>(self, "hasNextTrack"_sel)) return;
  Ref<> source = msgSend<Ref<>>(self, "currentTrackProviderSource"_sel);
  Ref<> playlist = msgSend<Ref<>>(source, "playlistProvider"_sel);
  if (!playlist) {
    sendDiscardingResult(msgSend<Ref<>>(source, "mixProvider"_sel), "fetchNextTrack"_sel);
  } else if (msgSend<BOOL>(self, "isShuffling"_sel)) {
    sendDiscardingResult(playlist, "fetchNextTrackShuffle"_sel);
  } else {
    Ref<> current = msgSend<Ref<>>(msgSend<Ref<>>(self, "currentMusicTrack"_sel), "track"_sel);
    sendDiscardingResult(playlist, "fetchNextTrackLinearWithTrack:"_sel, current);
  }
  msgSend<void>(self, "fetchOndeck"_sel);
}

void fetchOndeck(id self, SEL) {
  if (!msgSend<BOOL>(self, "hasNextTrack"_sel)) {
    sendNoNextTrack(self);  // the last-sent track stays as it is
    return;
  }
  Ref<> next = msgSend<Ref<>>(self, "peekNextTrack"_sel);
  // Recorded before the artwork is looked for: a fetch during the download sends nothing.
  if (!recordIfNotLastSent(self, next)) return;

  Ref<> url = msgSend<Ref<>>(next, "thumbnailSmallURL"_sel);
  Ref<> key = msgSend<Ref<>>(url, "absoluteString"_sel);
  // Only the older selector; a library without it is not sent it (the app would end).
  sd_web_image::sendWithPicture(self, "serializeTrack:image:"_sel, next, key, url,
                                {sd_web_image::kDownloadSelector});
}

// Name and creator of the track, its thumbnail when there is one, and
// skipable true.
Ref<> serializeTrackImage(id, SEL, id track, id image) {
  return TrackMetadata()
      .title(msgSend<Ref<>>(track, "name"_sel))
      .subtitle(msgSend<Ref<>>(track, "creator"_sel))
      .artwork(image)
      .skipable(true)
      .dictionary();
}

}  // namespace

}  // namespace adapters::musi
