// MMusicSession and MMusicSettings: the Musi app's playback session, which
// itself says whether a next track exists and which one it is.
#include <cstdint>

#include "foundation/NSArray.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"
#include "hosts/musi/classes.h"
#include "hosts/musi/musi_host.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace musi {
namespace {

// Keeps a play queue behind runtime methods: play, shuffle and edit messages change the play
// order, and what comes next is worked out from it on demand. A new current track goes through
// currentChanged, which forgets the providers' progress and wraps the track anew. hasNextTrack and
// peekNextTrack both use nextIndex, so they agree with each other and with the providers. The mode
// sits in a separate settings object and takes effect when the session is told of the change.
constexpr NSInteger kShuffledMode = 2;
constexpr uint64_t kShuffleSeed = 0x5EEDF00Dull;

// With three tracks, index 1 current and track 2 already handed out, nextIndex gives 3, which is
// no index, so the answer is NO.
BOOL hasNextTrack(Session* self, SEL) {
  return self->tracks.isIndex(nextIndex(self));
}
Ref<> peekNextTrack(Session* self, SEL) {
  return self->tracks.itemAt(nextIndex(self));
}
Ref<> settings(Session* self, SEL) {
  return self->settings;
}
void setSettings(Session* self, SEL, id settings) {
  self->settings = Ref<>(settings);
}
Ref<> currentTrackProviderSource(Session* self, SEL) {
  return self->source;
}
Ref<> currentMusicTrack(Session* self, SEL) {
  return self->currentMusicTrack;
}

// Another track (or none) is current: the providers start again after it.
void currentChanged(Session* self) {
  self->handedOut.clear();
  // Reset first, so that an order without a current track leaves nil here. Otherwise a new object
  // is made, and a caller still holding the earlier one keeps its track.
  self->currentMusicTrack = nil;
  if (id track = self->tracks.currentItem()) {
    Ref<MusicTrack> playing = ref_cast<MusicTrack>(class_createInstance(musicTrackClass(), 0));
    playing->track = Ref<>(track);
    self->currentMusicTrack = playing;
  }
}

// An index outside the queue changes nothing. Playing the track that is already current still runs
// in full, so the providers start again after it.
void playTrackAtIndex(Session* self, SEL, NSInteger index) {
  if (!self->tracks.isIndex(index)) return;
  self->tracks.play(index);
  currentChanged(self);
  hosts::TrackInfo info = trackInfo(self->tracks.currentItem());
  Ref<> nowPlaying = NSDictionary::of(
      {{"title"_ns, NSString::make(info.title)}, {"artist"_ns, NSString::make(info.artist)}});
  // Sent as a message rather than called directly, so a hook on the method sees it. It comes last,
  // when the session already answers with the new track.
  msgSend<void>(self, "updateNowPlayingCenterWithInfo:"_sel, nowPlaying);
}

void updateNowPlayingCenterWithInfo(Session* self, SEL, id info) {
  self->nowPlayingInfo = Ref<>(info);
}

// Ignores its argument and asks the session's own settings. Any mode but 2 means unshuffled, so
// going from 0 to 1 returns early and keeps the providers' progress.
void settingsDidChangeMode(Session* self, SEL, id) {
  bool shuffled = msgSend<NSInteger>(self->settings, "mode"_sel) == kShuffledMode;
  if (shuffled == self->tracks.shuffled()) return;
  self->tracks.shuffle(shuffled, kShuffleSeed);
  // The order after the current track is different now, so the providers start over. The current
  // music track is left alone.
  self->handedOut.clear();
}

void didChangeUpNextQueue(Session*, SEL, id, id) {
  // The up-next screen redraws; the session already holds the new order.
}

// After an edit the current track stays current; when it went, the one that
// took its place plays (none at the end).
void edited(Session* self, hosts::PlayOrder::Change change) {
  // Without a replacement the handed-out list survives the edit. It holds objects, not indexes, so
  // a handed-out track that shifts from index 2 to 3 is still skipped.
  if (change.replaced) currentChanged(self);
}

void insertTrack(Session* self, SEL, id track, NSInteger index) {
  if (track && self->tracks.isInsertIndex(index)) edited(self, self->tracks.insert(index, track));
}

void removeTrackAtIndex(Session* self, SEL, NSInteger index) {
  if (auto change = self->tracks.tryRemove(index)) edited(self, *change);
}

void moveTrack(Session* self, SEL, NSInteger from, NSInteger to) {
  if (auto change = self->tracks.tryMove(from, to)) edited(self, *change);
}

NSInteger mode(Settings* self, SEL) {
  return self->mode;
}
void setMode(Settings* self, SEL, NSInteger mode) {
  self->mode = mode;
}

}  // namespace

Class sessionClass() {
  return objc::namedClass<"MMusicSession">();
}
Class settingsClass() {
  return objc::namedClass<"MMusicSettings">();
}

// Each type string gives the result, then self and the selector, then the arguments, and must
// match the C++ function: "v@:@q" is void, taking an object and a 64-bit integer.
void registerSessionClasses() {
  ClassBuilder("MMusicSession", "NSObject")
      .storage<Session>()
      .method<&hasNextTrack>("hasNextTrack", "B@:")
      .method<&peekNextTrack>("peekNextTrack", "@@:")
      .method<&settings>("settings", "@@:")
      .method<&setSettings>("setSettings:", "v@:@")
      .method<&currentTrackProviderSource>("currentTrackProviderSource", "@@:")
      .method<&currentMusicTrack>("currentMusicTrack", "@@:")
      .method<&playTrackAtIndex>("playTrackAtIndex:", "v@:q")
      .method<&updateNowPlayingCenterWithInfo>("updateNowPlayingCenterWithInfo:", "v@:@")
      .method<&settingsDidChangeMode>("musicControllerSettingsDidChangeMode:", "v@:@")
      .method<&didChangeUpNextQueue>("musicControllerDidChangeUpNextQueue:sender:", "v@:@@")
      .method<&insertTrack>("insertTrack:atIndex:", "v@:@q")
      .method<&removeTrackAtIndex>("removeTrackAtIndex:", "v@:q")
      .method<&moveTrack>("moveTrackAtIndex:toIndex:", "v@:qq")
      .build();
  ClassBuilder("MMusicSettings", "NSObject")
      .storage<Settings>()
      .method<&mode>("mode", "q@:")
      .method<&setMode>("setMode:", "v@:q")
      .build();
}

}  // namespace musi
