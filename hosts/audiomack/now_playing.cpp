// AMNowPlayingViewController: the Audiomack app's now-playing screen, which
// holds the play queue and the index of the current song.
#include <cstdint>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "foundation/ns_cast.h"
#include "hosts/audiomack/audiomack_host.h"
#include "hosts/audiomack/classes.h"
#include "hosts/kit/queue_vector.h"
#include "hosts/kit/shared_object.h"
#include "notifications/NSNotificationCenter.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace audiomack {
namespace {

namespace queue = hosts::queue;

// Implements the play queue as runtime methods over the NowPlaying storage, where songs holds the
// play order and lookupIndex points at the current song. Methods that change the order share one
// pattern: take hold of the current song, change the vector, then let followCurrent() set
// lookupIndex to match. The play methods move only lookupIndex and leave the order alone. Nothing
// is reported back to the sender, so a bad index or an unknown song simply leaves the state as it
// was.
constexpr uint64_t kShuffleSeed = 0xA0D10A11ACull;

// Keeps the song that was current (at `oldIndex`) current after an edit.
void followCurrent(NowPlaying* self, id before, NSInteger oldIndex) {
  self->lookupIndex = queue::followCurrent(self->songs, before, oldIndex);
}

hosts::SharedObject gShared;

Ref<> sharedInstance(Class, SEL) {
  return gShared.get();
}
Ref<> queueArray(NowPlaying* self, SEL) {
  // Built from the vector on each call, so ask again after an edit to see the new order.
  return NSArray::make(self->songs);
}
NSInteger lookupIndex(NowPlaying* self, SEL) {
  return self->lookupIndex;
}
Ref<> songAtIndex(NowPlaying* self, SEL, NSInteger index) {
  return queue::at(self->songs, index);
}

void addSongAtIndex(NowPlaying* self, SEL, id song, NSInteger index) {
  // An index equal to the count is allowed, as that is how a song is appended: three songs accept
  // 0 to 3.
  if (!song || index < 0 || index > queue::count(self->songs)) return;
  Ref<> current = queue::at(self->songs, self->lookupIndex);
  self->songs.insert(self->songs.begin() + index, Ref<>(song));
  // With A, B queued and B current at 1, inserting X at 0 gives X, A, B, and lookupIndex has to
  // become 2.
  followCurrent(self, current, self->lookupIndex);
}

void removeSongAtIndex(NowPlaying* self, SEL, NSInteger index) {
  if (!queue::isIndex(self->songs, index)) return;
  // Held as a Ref because the erase below may drop the queue's own reference to this very song,
  // which followCurrent() still receives.
  Ref<> current = queue::at(self->songs, self->lookupIndex);
  self->songs.erase(self->songs.begin() + index);
  // With A, B, C and B current at 1, removing B leaves C at 1 as the current song.
  followCurrent(self, current, self->lookupIndex);
}

void movedSong(NowPlaying* self, SEL, NSInteger from, NSInteger to) {
  if (!queue::isMove(self->songs, from, to)) return;
  Ref<> current = queue::at(self->songs, self->lookupIndex);
  // A copy, not a reference into the vector: erase() shifts the later songs down, so a reference
  // would no longer name this song.
  Ref<> song = self->songs[static_cast<size_t>(from)];
  self->songs.erase(self->songs.begin() + from);
  // The target counts places after the song has been taken out. Moving A from 0 to 2 in A, B, C, D
  // goes through B, C, D to B, C, A, D, so A ends at index 2.
  self->songs.insert(self->songs.begin() + to, song);
  followCurrent(self, current, self->lookupIndex);
}

void playSongAtIndex(NowPlaying* self, SEL, NSInteger index) {
  if (queue::isIndex(self->songs, index)) self->lookupIndex = index;
}

// The index of the first queued song equal to `song`, or -1.
NSInteger indexOfEqual(NowPlaying* self, id song) {
  for (size_t i = 0; i < self->songs.size(); ++i) {
    // Asks the song itself, and AMSong compares ids, so a separate object made for the same track
    // is found too.
    if (msgSend<BOOL>(self->songs[i], "isEqual:"_sel, song)) return static_cast<NSInteger>(i);
  }
  return -1;
}

// When a song is queued twice the first copy wins: in A, B, A, playing A selects index 0 even if
// the last one was meant.
void playItem(NowPlaying* self, SEL, id song) {
  if (!song) return;
  NSInteger at = indexOfEqual(self, song);
  if (at >= 0) self->lookupIndex = at;
}

// The URL is ignored; the id alone picks the song, again the first match.
void playURLForID(NowPlaying* self, SEL, id, id itemId) {
  for (size_t i = 0; i < self->songs.size(); ++i) {
    auto* song = static_cast<Song*>(self->songs[i].get());
    if (song->itemId->equals(ns_cast<NSString>(itemId))) {
      self->lookupIndex = static_cast<NSInteger>(i);
      return;
    }
  }
}

void playLocalSong(NowPlaying* self, SEL, id song, id) {
  // Calls the function directly, so no playItem: message is sent and a hook on that selector does
  // not see this play. The null selector is fine because playItem() never reads it.
  playItem(self, nullptr, song);
}

void playNext(NowPlaying* self, SEL) {
  // From -1 this moves to 0 when the queue has songs; on the last song it stays put.
  if (self->lookupIndex + 1 < queue::count(self->songs)) ++self->lookupIndex;
}

void playPrev(NowPlaying* self, SEL, id) {
  if (self->lookupIndex > 0) --self->lookupIndex;
}

void toggleShuffle(NowPlaying* self, SEL) {
  Ref<> current = queue::at(self->songs, self->lookupIndex);
  // Flipped before the call below, which takes the new state, not the old one.
  self->shuffled = !self->shuffled;
  queue::setShuffled(self->songs, self->orderBeforeShuffle, self->shuffled, self->lookupIndex,
                     kShuffleSeed);
  // The shuffle puts the current song first, so one that was at 3 is now at 0 and the index has to
  // follow it.
  followCurrent(self, current, self->lookupIndex);
}

// Only counts. No method of this class posts "songChanged", so queue edits made here do not raise
// the count by themselves.
void songChanged(NowPlaying* self, SEL, id) {
  ++self->displayRefreshes;
}

}  // namespace

Class nowPlayingClass() {
  return objc::namedClass<"AMNowPlayingViewController">();
}

void setSharedNowPlaying(id controller) {
  gShared.set(controller);
}

void clearSharedNowPlaying(id controller) {
  gShared.clearIf(controller);
}

void registerNowPlayingClass() {
  // Each type string must agree with its function's signature: "v@:@q" is a void result, self, the
  // selector, an object and a 64-bit integer.
  ClassBuilder("AMNowPlayingViewController", "NSObject")
      .storage<NowPlaying>()
      .classMethod<&sharedInstance>("sharedInstance", "@@:")
      .method<&queueArray>("queue", "@@:")
      .method<&lookupIndex>("lookupIndex", "q@:")
      .method<&songAtIndex>("songAtIndex:", "@@:q")
      .method<&addSongAtIndex>("addSong:atIndex:", "v@:@q")
      .method<&removeSongAtIndex>("removeSongAtIndex:", "v@:q")
      .method<&movedSong>("movedSongFromIndex:toIndex:", "v@:qq")
      .method<&playSongAtIndex>("playSongAtIndex:", "v@:q")
      .method<&playItem>("playItem:", "v@:@")
      .method<&playURLForID>("playURL:forID:", "v@:@@")
      .method<&playLocalSong>("playLocalSong:localURL:", "v@:@@")
      .method<&playNext>("playNext", "v@:")
      .method<&playPrev>("playPrev:", "v@:@")
      .method<&toggleShuffle>("toggleShuffle", "v@:")
      .method<&songChanged>("songChanged:", "v@:@")
      .build();
}

}  // namespace audiomack
