// MusicQueueManager: the Google Play Music app's play queue.
//
// Changing the current track ends with the manager's own
// updateCurrentTrackAndIndex, and shuffling with updatePlayState; adding,
// inserting and moving tracks run neither.
#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/google_play_music/classes.h"
#include "hosts/google_play_music/google_play_music_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace google_play_music {
namespace {

// The same seed goes into each shuffle, so the seed adds no variation from run to run.
constexpr uint64_t kShuffleSeed = 0x6F06Cull;

Ref<> tracks(QueueManager* self, SEL) {
  return NSArray::make(self->tracks.items());
}
NSInteger currentTrackIndex(QueueManager* self, SEL) {
  return self->tracks.current();
}
BOOL hasNext(QueueManager* self, SEL) {
  if (self->hasNext != HasNext::kQueue) return self->hasNext == HasNext::kAlways;
  return self->tracks.current() + 1 < self->tracks.count();
}

void insertTracks(QueueManager* self, SEL, id list, NSInteger index) {
  NSArray* array = ns_cast<NSArray>(list);
  if (array) self->tracks.insert(index, array->items);
}
void addTracks(QueueManager* self, SEL, id list) {
  msgSend<void>(self, "insertTracks:atIndex:"_sel, list, self->tracks.count());
}
void moveTrack(QueueManager* self, SEL, NSInteger from, NSInteger to) {
  self->tracks.move(from, to);
}
void removeTrackAtIndex(QueueManager* self, SEL, NSInteger index) {
  // Counted, then raised as the app's array does.
  if (!self->tracks.isIndex(index)) ++self->removalsPastTheEnd;
  self->tracks.remove(index);
  msgSend<void>(self, "updateCurrentTrackAndIndex"_sel);
}

void playTrackAtIndex(QueueManager* self, SEL, NSInteger index) {
  self->tracks.play(index);
  msgSend<void>(self, "updateCurrentTrackAndIndex"_sel);
}
void playNextTrack(QueueManager* self, SEL) {
  msgSend<void>(self, "playTrackAtIndex:"_sel, self->tracks.current() + 1);
}
void playPreviousTrack(QueueManager* self, SEL) {
  msgSend<void>(self, "playTrackAtIndex:"_sel, self->tracks.current() - 1);
}

void setShuffleEnabled(QueueManager* self, SEL, BOOL on) {
  self->tracks.shuffle(on, kShuffleSeed);
  msgSend<void>(self, "updatePlayState"_sel);
}

// The app's own refreshes of its screens: nothing to see here.
void updateCurrentTrackAndIndex(QueueManager*, SEL) {}
// Both refreshes are empty but must stay registered, because the methods above send their
// selectors.
void updatePlayState(QueueManager*, SEL) {}

}  // namespace

Class queueManagerClass() {
  return objc::namedClass<"MusicQueueManager">();
}

// The methods call one another by selector, so the names here must match the strings used in this
// file and in the driver. In the types, "q" is the signed NSInteger, which lets an index be -1,
// and "B" is BOOL.
void registerQueueManagerClass() {
  ClassBuilder("MusicQueueManager", "NSObject")
      .storage<QueueManager>()
      .method<&tracks>("tracks", "@@:")
      .method<&currentTrackIndex>("currentTrackIndex", "q@:")
      .method<&hasNext>("hasNext", "B@:")
      .method<&addTracks>("addTracks:", "v@:@")
      .method<&insertTracks>("insertTracks:atIndex:", "v@:@q")
      .method<&moveTrack>("moveTrackAtIndex:toIndex:", "v@:qq")
      .method<&removeTrackAtIndex>("removeTrackAtIndex:", "v@:q")
      .method<&playTrackAtIndex>("playTrackAtIndex:", "v@:q")
      .method<&playNextTrack>("playNextTrack", "v@:")
      .method<&playPreviousTrack>("playPreviousTrack", "v@:")
      .method<&setShuffleEnabled>("setShuffleEnabled:", "v@:B")
      .method<&updateCurrentTrackAndIndex>("updateCurrentTrackAndIndex", "v@:")
      .method<&updatePlayState>("updatePlayState", "v@:")
      .build();
}

}  // namespace google_play_music
