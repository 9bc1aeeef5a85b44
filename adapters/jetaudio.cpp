// The jetAudio adapter (host bundle identifier com.jetappfactory.jetaudio).
//
// Its home object is the app's player, JAudioPlayer, which holds the play
// queue and the current position. Each player registers its own pair of
// handlers when it finishes init; the handlers hold it for good. The adapter
// keeps no last-sent track: every fetch sends the track after the current
// one, or makes the empty send. The artwork comes from the track at once
// (else the player's default artwork), so the fetch sends before it returns.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "uikit/UIKit.h"

namespace adapters::jetaudio {

namespace {

using Player = Host<"JAudioPlayer">;

// The size asked of getArtworkWithSize:, in points.
constexpr CGSize kArtworkSize{60.0, 60.0};

void skipFor(id player);
void updateFor(id player);
void fetchOndeck(id self, SEL);
void skipNext(id self, SEL);
Ref<> serializeSong(id self, SEL, id track);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      // Handlers per player, registered once its own init has run.
      Player::hook<"init", Ref<>()>::handlersHolding<skipFor, updateFor>(),
      Player::hook<"queueChanged", void()>::after<sendsFetchOndeck>(),
      Player::hook<"notifyChangeTrackInfo:byEngine:", void(id, int)>::after<sendsFetchOndeck>(),
      Player::hook<"playTrack:", void(int)>::after<sendsFetchOndeck>(),
      Player::method<"fetchOndeck", fetchOndeck>("v@:"),
      Player::method<"skipNext", skipNext>("v@:"),
      Player::method<"serializeSong:", serializeSong>("@@:@"),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

void skipFor(id player) {
  msgSend<void>(player, "skipNext"_sel);
}
void updateFor(id player) {
  msgSend<void>(player, "fetchOndeck"_sel);
}

// The index after the current one, in the player's signed 32-bit arithmetic
// (wrapping as it does, rather than overflowing).
int32_t nextIndex(id player) {
  auto current = static_cast<uint32_t>(msgSend<int32_t>(player, "getCurTrack"_sel));
  return static_cast<int32_t>(current + 1u);
}

void fetchOndeck(id self, SEL) {
  if (msgSend<int32_t>(self, "getNumTracks"_sel) == 0) {
    sendNextTrackMetadata(nil);
    return;
  }
  Ref<> queue = msgSend<Ref<>>(self, "getQueue"_sel);
  int32_t next = nextIndex(self);
  if (next < 0 || msgSend<NSUInteger>(queue, "count"_sel) <= static_cast<NSUInteger>(next)) {
    sendNextTrackMetadata(nil);
    return;
  }
  Ref<> track =
      msgSend<Ref<>>(queue, "objectAtIndexedSubscript:"_sel, static_cast<NSUInteger>(next));
  sendNextTrackMetadata(msgSend<Ref<>>(self, "serializeSong:"_sel, track));
}

// Title, artist and the track's own 60-point artwork, else the player's
// default artwork (its instance variable, read without asking the app).
Ref<> serializeSong(id self, SEL, id track) {
  Ref<> image = msgSend<Ref<>>(track, "getArtworkWithSize:"_sel, kArtworkSize);
  if (!image) image = objectIvar(self, "mDefArtwork");
  return TrackMetadata()
      .title(msgSend<Ref<>>(track, "getTitle"_sel))
      .subtitle(msgSend<Ref<>>(track, "getArtist"_sel))
      .artwork(image)
      .dictionary();
}

// Removes the track after the current one; sends nothing itself (the app's
// queueChanged does).
void skipNext(id self, SEL) {
  int32_t count = msgSend<int32_t>(self, "getNumTracks"_sel);
  if (count == 0) return;
  int32_t next = nextIndex(self);
  if (count <= next || next < 0) return;
  msgSend<void>(self, "removeTrackWithTrack:"_sel, next);
}

}  // namespace

}  // namespace adapters::jetaudio
