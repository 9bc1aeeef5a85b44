// MusicQueueManager: the Google Play Music app's play queue.
//
// Changing the current track ends with the manager's own
// updateCurrentTrackAndIndex, and shuffling with updatePlayState; adding,
// inserting and moving tracks run neither.
#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/google_play_music/classes.h"
#include "hosts/google_play_music/google_play_music_host.h"
#include "hosts/kit/queue_vector.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace google_play_music {
namespace {

namespace q = hosts::queue;

// The same seed goes into each shuffle, so the seed adds no variation from run to run.
constexpr uint64_t kShuffleSeed = 0x6F06Cull;

// After an edit: the current track, `before`, stays current wherever it went.
void follow(QueueManager* self, id before, NSInteger oldIndex) {
  // The vector must already hold the new order, while oldIndex is the index from before the edit.
  self->current = q::followCurrent(self->tracks, before, oldIndex);
}

// Builds a new array each time, so one handed out earlier does not change with later edits.
Ref<> tracks(QueueManager* self, SEL) {
  return NSArray::make(self->tracks);
}
NSInteger currentTrackIndex(QueueManager* self, SEL) {
  return self->current;
}
// Before the first play this is 0 < count, true for any track at all. With three tracks and the
// last one current, 3 < 3 is false.
BOOL hasNext(QueueManager* self, SEL) {
  return self->current + 1 < q::count(self->tracks);
}

// An index equal to the count appends; a negative or larger one, or a list that is no array,
// changes nothing. With [A, B] and B current at 1, inserting X at 0 gives [X, A, B], and B is
// current at 2.
void insertTracks(QueueManager* self, SEL, id list, NSInteger index) {
  NSArray* array = ns_cast<NSArray>(list);
  if (!array || index < 0 || index > q::count(self->tracks)) return;
  // Read before the insert, while the index still fits the vector.
  Ref<> current = q::at(self->tracks, self->current);
  self->tracks.insert(self->tracks.begin() + index, array->items.begin(), array->items.end());
  follow(self, current, self->current);
}
// Goes through the runtime and not straight to insertTracks, so an append also runs whatever
// method is installed for insertTracks:atIndex:.
void addTracks(QueueManager* self, SEL, id list) {
  msgSend<void>(self, "insertTracks:atIndex:"_sel, list, q::count(self->tracks));
}
// The target is the place in the finished order: moving 0 to 2 in [A, B, C] gives [B, C, A]. If B
// was current, its index goes from 1 to 0.
void moveTrack(QueueManager* self, SEL, NSInteger from, NSInteger to) {
  if (!q::isMove(self->tracks, from, to)) return;
  Ref<> current = q::at(self->tracks, self->current);
  Ref<> track = self->tracks[static_cast<size_t>(from)];
  self->tracks.erase(self->tracks.begin() + from);
  self->tracks.insert(self->tracks.begin() + to, track);
  follow(self, current, self->current);
}
void removeTrackAtIndex(QueueManager* self, SEL, NSInteger index) {
  if (!q::isIndex(self->tracks, index)) return;
  // The reference keeps the current track alive if it is the one erased, as follow still needs it
  // for the search.
  Ref<> current = q::at(self->tracks, self->current);
  self->tracks.erase(self->tracks.begin() + index);
  follow(self, current, self->current);
  // Sent after any removal, also when the current track is the same as before.
  msgSend<void>(self, "updateCurrentTrackAndIndex"_sel);
}

// The index is set before the refresh is sent, so code running in the refresh reads the new
// current track. An index outside the queue changes nothing and sends no refresh.
void playTrackAtIndex(QueueManager* self, SEL, NSInteger index) {
  if (!q::isIndex(self->tracks, index)) return;
  self->current = index;
  msgSend<void>(self, "updateCurrentTrackAndIndex"_sel);
}
// The range test is left to playTrackAtIndex:. With three tracks and index 2 current, this asks
// for 3.
void playNextTrack(QueueManager* self, SEL) {
  msgSend<void>(self, "playTrackAtIndex:"_sel, self->current + 1);
}
// From the first track this asks for -1, which the range test has to turn away.
void playPreviousTrack(QueueManager* self, SEL) {
  msgSend<void>(self, "playTrackAtIndex:"_sel, self->current - 1);
}

void setShuffleEnabled(QueueManager* self, SEL, BOOL on) {
  // Without this test a repeated setting would run the reordering again on a queue already in that
  // state.
  if (bool(on) != self->shuffled) {
    Ref<> current = q::at(self->tracks, self->current);
    q::setShuffled(self->tracks, self->orderBeforeShuffle, on, self->current, kShuffleSeed);
    self->shuffled = on;
    follow(self, current, self->current);
  }
  // Stands outside the test, so the refresh follows even when the setting did not change.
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
