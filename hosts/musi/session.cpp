// MMusicSession and MMusicSettings: the Musi app's playback session, which
// itself says whether a next track exists and which one it is.
#include <cstdint>

#include "foundation/NSArray.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"
#include "hosts/kit/queue_vector.h"
#include "hosts/musi/classes.h"
#include "hosts/musi/musi_host.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace musi {
namespace {

namespace queue = hosts::queue;

// Any other mode counts as unshuffled play.
constexpr NSInteger kShuffledMode = 2;
constexpr uint64_t kShuffleSeed = 0x5EEDF00Dull;

BOOL hasNextTrack(Session* self, SEL) {
  // nextIndex answers the count when no track is left, which is not a valid index, so the result
  // is then NO.
  return queue::isIndex(self->tracks, nextIndex(self));
}
Ref<> peekNextTrack(Session* self, SEL) {
  // Unlike a provider's fetch, this adds nothing to handedOut, so repeated calls give the same
  // track until something else changes.
  return queue::at(self->tracks, nextIndex(self));
}
Ref<> settings(Session* self, SEL) {
  return self->settings;
}
void setSettings(Session* self, SEL, id settings) {
  // Only stores the object; the queue order follows its mode once
  // musicControllerSettingsDidChangeMode: arrives.
  self->settings = Ref<>(settings);
}
Ref<> currentTrackProviderSource(Session* self, SEL) {
  return self->source;
}
Ref<> currentMusicTrack(Session* self, SEL) {
  return self->currentMusicTrack;
}

// Starts afresh at index: tracks handed out since the last play become available again. An index
// without a track leaves currentMusicTrack nil. No now-playing update is sent from here;
// playTrackAtIndex does that itself.
void makeCurrent(Session* self, NSInteger index) {
  self->current = index;
  self->handedOut.clear();
  self->currentMusicTrack = nil;
  if (id track = queue::at(self->tracks, index)) {
    Ref<MusicTrack> playing = ref_cast<MusicTrack>(class_createInstance(musicTrackClass(), 0));
    playing->track = Ref<>(track);
    self->currentMusicTrack = playing;
  }
}

void playTrackAtIndex(Session* self, SEL, NSInteger index) {
  if (!queue::isIndex(self->tracks, index)) return;
  makeCurrent(self, index);
  hosts::TrackInfo info = trackInfo(queue::at(self->tracks, index));
  Ref<> nowPlaying = NSDictionary::of(
      {{"title"_ns, NSString::make(info.title)}, {"artist"_ns, NSString::make(info.artist)}});
  // Sent as a message and not called directly, so that a hook on the method sees it. The session
  // is already up to date by then, and peekNextTrack answers the track after the new one.
  msgSend<void>(self, "updateNowPlayingCenterWithInfo:"_sel, nowPlaying);
}

void updateNowPlayingCenterWithInfo(Session* self, SEL, id info) {
  self->nowPlayingInfo = Ref<>(info);
}

void settingsDidChangeMode(Session* self, SEL, id) {
  bool shuffled = msgSend<NSInteger>(self->settings, "mode"_sel) == kShuffledMode;
  // A repeated mode 2, or a change between two unshuffled modes such as 0 and 1, leaves the order
  // and the handed-out tracks alone.
  if (shuffled == self->shuffled) return;
  // Remembered as an object, because reordering can change its index; followCurrent then finds
  // where it went.
  Ref<> current = queue::at(self->tracks, self->current);
  queue::setShuffled(self->tracks, self->orderBeforeShuffle, shuffled, self->current, kShuffleSeed);
  self->shuffled = shuffled;
  self->current = queue::followCurrent(self->tracks, current, self->current);
  // The handed-out tracks were picked in the old order, so they are forgotten. currentMusicTrack
  // stays, since the same track is still playing.
  self->handedOut.clear();
}

void didChangeUpNextQueue(Session*, SEL, id, id) {
  // The up-next screen redraws; the session already holds the new order.
}

// After an edit the current track stays current; when it went, the one that
// took its place plays (none at the end).
template <class Edit>
void edit(Session* self, Edit&& change) {
  // Taken before the change, and held by a strong reference so that the track outlives its removal
  // from the queue and can still be compared below.
  Ref<> current = queue::at(self->tracks, self->current);
  NSInteger oldIndex = self->current;
  change();
  NSInteger now = queue::followCurrent(self->tracks, current, oldIndex);
  if (current && queue::at(self->tracks, now) != current.get()) {
    makeCurrent(self, now);  // the current track went: another one plays
  } else {
    // handedOut is kept here. With A B C D, B current and C handed out, D is next; inserting R at
    // index 2 makes R next, as it was not handed out.
    self->current = now;
  }
}

void insertTrack(Session* self, SEL, id track, NSInteger index) {
  // An index equal to the count is allowed and appends; a nil track or any other index outside the
  // queue changes nothing.
  if (!track || index < 0 || index > queue::count(self->tracks)) return;
  edit(self, [&] { self->tracks.insert(self->tracks.begin() + index, Ref<>(track)); });
}

void removeTrackAtIndex(Session* self, SEL, NSInteger index) {
  if (!queue::isIndex(self->tracks, index)) return;
  edit(self, [&] { self->tracks.erase(self->tracks.begin() + index); });
}

void moveTrack(Session* self, SEL, NSInteger from, NSInteger to) {
  if (!queue::isMove(self->tracks, from, to)) return;
  edit(self, [&] {
    // The copy keeps the track alive between the erase and the insert.
    Ref<> track = self->tracks[static_cast<size_t>(from)];
    self->tracks.erase(self->tracks.begin() + from);
    // The target is a position in the queue after the erase: moving 0 to 2 in A B C leaves B C,
    // then inserts A at the end, giving B C A.
    self->tracks.insert(self->tracks.begin() + to, track);
  });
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

void registerSessionClasses() {
  // The selector strings are what callers send, and some differ from the function names. Each type
  // string must match its function's signature: q is an NSInteger, B a BOOL, @ an object, v no
  // result.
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
