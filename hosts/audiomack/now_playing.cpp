// AMNowPlayingViewController: the Audiomack app's now-playing screen, which
// holds the play queue and the index of the current song.
#include <cstdint>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "foundation/ns_cast.h"
#include "hosts/audiomack/audiomack_host.h"
#include "hosts/audiomack/classes.h"
#include "hosts/kit/shared_object.h"
#include "notifications/NSNotificationCenter.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace audiomack {
namespace {

// Implements the play queue as runtime methods over the NowPlaying storage, where songs holds the
// play order and lookupIndex points at the current song. Methods that change the order share one
// pattern: take hold of the current song, change the vector, then let followCurrent() set
// lookupIndex to match. The play methods move only lookupIndex and leave the order alone. Nothing
// is reported back to the sender, so a bad index or an unknown song simply leaves the state as it
// was.
constexpr uint64_t kShuffleSeed = 0xA0D10A11ACull;

hosts::SharedObject gShared;

Ref<> sharedInstance(Class, SEL) {
  return gShared.get();
}
Ref<> queueArray(NowPlaying* self, SEL) {
  return NSArray::make(self->songs.items());
}
NSInteger lookupIndex(NowPlaying* self, SEL) {
  return self->songs.current();
}
Ref<> songAtIndex(NowPlaying* self, SEL, NSInteger index) {
  ++self->songLookups;
  return self->songs.itemAt(index);
}

void addSongAtIndex(NowPlaying* self, SEL, id song, NSInteger index) {
  if (song) self->songs.insert(index, song);
}

void removeSongAtIndex(NowPlaying* self, SEL, NSInteger index) {
  self->songs.remove(index);
}

void movedSong(NowPlaying* self, SEL, NSInteger from, NSInteger to) {
  self->songs.move(from, to);
}

void playSongAtIndex(NowPlaying* self, SEL, NSInteger index) {
  self->songs.play(index);
}

// The index of the first queued song equal to `song`, or -1.
NSInteger indexOfEqual(NowPlaying* self, id song) {
  for (NSInteger i = 0; i < self->songs.count(); ++i) {
    if (msgSend<BOOL>(self->songs.at(i), "isEqual:"_sel, song)) return i;
  }
  return -1;
}

void playItem(NowPlaying* self, SEL, id song) {
  if (!song) return;
  NSInteger at = indexOfEqual(self, song);
  if (at >= 0) self->songs.play(at);
}

void playURLForID(NowPlaying* self, SEL, id, id itemId) {
  for (NSInteger i = 0; i < self->songs.count(); ++i) {
    auto* song = static_cast<Song*>(self->songs.at(i));
    if (song->itemId->equals(ns_cast<NSString>(itemId))) {
      self->songs.play(i);
      return;
    }
  }
}

void playLocalSong(NowPlaying* self, SEL, id song, id) {
  // Calls the function directly, so no playItem: message is sent and a hook on that selector does
  // not see this play. The null selector is fine because playItem() never reads it.
  playItem(self, nullptr, song);
}

// At either end of the queue the buttons do nothing.
void playNext(NowPlaying* self, SEL) {
  NSInteger at = self->songs.current() + 1;
  if (at < self->songs.count()) self->songs.play(at);
}

void playPrev(NowPlaying* self, SEL, id) {
  NSInteger at = self->songs.current() - 1;
  if (at >= 0) self->songs.play(at);
}

void toggleShuffle(NowPlaying* self, SEL) {
  self->songs.shuffle(!self->songs.shuffled(), kShuffleSeed);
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
