// YTMQueueController: the YouTube Music app's queue of videos, what plays,
// and what the app offers after the last queued video (autoplay).
//
// Every edit keeps the playing video playing: its index follows it. Removing
// the playing video makes the one that takes its place play, or, at the end of
// the queue, nothing.
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "foundation/NSArray.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSIndexSet.h"
#include "foundation/NSNumber.h"
#include "foundation/ns_cast.h"
#include "hosts/youtube_music/classes.h"
#include "hosts/youtube_music/youtube_music_host.h"
#include "mediaplayer/MPNowPlayingInfoCenter.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace youtube_music {
namespace {

// The seed of the queue's shuffle (the same queue always shuffles the same way).
constexpr uint64_t kShuffleSeed = 0x2545F4914F6CDD1Dull;

// One observer serves the controllers of the whole process. The lock guards it because it may be
// set on one thread while a controller is deallocated on another.
struct CleanUpObserver {
  std::mutex lock;
  std::function<void(id)> observer;
};
// Not deleted, so a controller released while the process exits still finds a working mutex,
// whatever the order in which statics are destroyed.
CleanUpObserver& cleanUpObserver() {
  static CleanUpObserver* o = new CleanUpObserver();  // used until the process ends
  return *o;
}

// Copies the playing index and the count where other threads read them, after an edit.
void published(QueueController* q) {
  // These are two separate atomic stores, so a reader on another thread may see the new index with
  // the old count for a moment. An edit that skips this function leaves those readers with the old
  // values.
  q->nowPlaying = q->videos.current();
  q->videoCount = q->videos.count();
}

// commonInit is sent as a message, not called directly, so a replaced implementation runs too. It
// goes to the object that super's init returned.
Ref<> init(QueueController* self, SEL) {
  Ref<> me = msgSendSuper<Ref<>>(objc::namedClass<"NSObject">(), self, "init"_sel);
  if (me) msgSend<void>(me, "commonInit"_sel);
  return me;
}

void commonInit(QueueController* self, SEL) {
  self->commonInitRan = true;
}

// The order matters: the observer runs while the queue and the autoplay video are still there to
// read, then they are let go, and super's dealloc comes last because it ends the object itself.
// The observer must not keep the controller.
void dealloc(QueueController* self, SEL) {
  std::function<void(id)> observer;
  {
    std::lock_guard<std::mutex> hold(cleanUpObserver().lock);
    // Copied under the lock and called after it is released, so an observer may itself call
    // setControllerCleanUpObserver without locking the mutex twice.
    observer = cleanUpObserver().observer;
  }
  if (observer) observer(self);
  self->videos = hosts::PlayOrder();
  self->autoplayVideo = nil;
  msgSendSuper<void>(objc::namedClass<"NSObject">(), self, "dealloc"_sel);
}

// Reads the atomic copy, not the play order, which belongs to the main thread. nowPlayingIndex
// does the same.
NSInteger queueCount(QueueController* self, SEL) {
  return self->videoCount;
}
NSInteger nowPlayingIndex(QueueController* self, SEL) {
  return self->nowPlaying;
}
// Not checked against the count. With nothing playing, -1 gives 0, the first video; with the last
// of 3 videos playing, 2 gives 3, which is no index of the queue.
NSInteger nextVideoIndex(QueueController* self, SEL) {
  return self->nowPlaying + 1;
}
// Needs both the switch and a video: setAutoplayVideo: alone does not make the app offer anything
// through nextVideo.
BOOL hasAutoplayVideo(QueueController* self, SEL) {
  return self->autoExtend && self->autoplayVideo;
}
// A queued video goes before the offered one. The offer counts only when the next index is exactly
// the count: with 3 videos and index 2 playing, next is 3 and the autoplay video is returned. An
// empty queue gets there too, as -1 + 1 equals its count of 0. This reads the play order itself,
// so it is for the main thread.
Ref<> nextVideoWithAutoplay(QueueController* self, SEL, BOOL autoplay) {
  NSInteger next = self->nowPlaying + 1;
  if (id video = self->videos.itemAt(next)) return video;
  if (autoplay && next == self->videos.count()) return self->autoplayVideo;
  return nil;
}
// Both steps go through messages to self, so replacing hasAutoplayVideo or nextVideoWithAutoplay:
// changes this answer as well.
Ref<> nextVideo(QueueController* self, SEL) {
  return msgSend<Ref<>>(self, "nextVideoWithAutoplay:"_sel,
                        msgSend<BOOL>(self, "hasAutoplayVideo"_sel));
}
Ref<> videoAtIndex(QueueController* self, SEL, NSInteger index) {
  return self->videos.itemAt(index);
}

BOOL addQueueItems(QueueController* self, SEL, id items, NSInteger reveal, NSInteger index) {
  (void)reveal;  // how many of them the queue's screen shows at once
  NSArray* list = ns_cast<NSArray>(items);
  // Something that is not an array, or an index the play order refuses, gives NO. Nothing is
  // published then, as the copies still match the queue.
  if (!list || !self->videos.tryInsert(index, list->items)) return NO;
  published(self);
  return YES;
}

void removeVideoAtIndex(QueueController* self, SEL, NSInteger index) {
  if (self->videos.tryRemove(index)) published(self);
}

void moveItem(QueueController* self, SEL, id fromPath, id toPath) {
  auto* from = ns_cast<NSIndexPath>(fromPath);
  auto* to = ns_cast<NSIndexPath>(toPath);
  // Only the rows count; the sections of the two paths are not looked at.
  if (from && to && self->videos.tryMove(from->row(), to->row())) published(self);
}

void automixDidRemove(QueueController* self, SEL, id, id indexes) {
  auto* set = ns_cast<NSIndexSet>(indexes);
  if (!set) return;
  std::vector<NSUInteger> list = set->indexes();
  hosts::PlayOrder& v = self->videos;
  // A strong reference, so that the search by identity below still compares with a live object
  // after the queue has let go of it.
  Ref<> playing(v.currentItem());
  NSInteger oldIndex = v.current();
  // From the back of the list, so that with ascending indexes a removal does not shift those still
  // to come: for 1 and 3, taking 3 first leaves 1 where it was, while taking 1 first would move
  // the other to 2.
  for (auto it = list.rbegin(); it != list.rend(); ++it) v.tryRemove(static_cast<NSInteger>(*it));
  // When the playing video went, the one now at its place plays, or none past the end.
  if (playing && v.indexOfIdentical(playing) < 0)
    oldIndex < v.count() ? v.play(oldIndex) : v.stop();
  published(self);
}

// Pairs the k-th index with the k-th video; the longer list's extra entries are ignored. The
// indexes are places in the finished queue: A B with X Y at 0 and 2 becomes X A B, then X A Y B.
void automixDidInsert(QueueController* self, SEL, id, id indexes, id response) {
  auto* set = ns_cast<NSIndexSet>(indexes);
  NSArray* videos = ns_cast<NSArray>(response);
  if (!set || !videos) return;
  std::vector<NSUInteger> list = set->indexes();
  for (size_t k = 0; k < list.size() && k < videos->items.size(); ++k) {
    // A refused index ends the loop, since the later ones count on this video being in place.
    // Videos inserted before it stay, which is why publishing follows in either case.
    if (!self->videos.tryInsert(static_cast<NSInteger>(list[k]), {&videos->items[k], 1})) break;
  }
  published(self);
}

void setAutoExtend(QueueController* self, SEL, BOOL enabled) {
  self->autoExtend = enabled;
}
void setAutoplayVideo(QueueController* self, SEL, id video) {
  self->autoplayVideo = video;
}

void setShuffleEnabled(QueueController* self, SEL, BOOL enabled) {
  // The choice has to be stored before the message, because updateMDXPlaybackOrder takes it from
  // the field and not from an argument.
  self->shuffleWanted = enabled;
  msgSend<void>(self, "updateMDXPlaybackOrder"_sel);
}

// Can also be sent by itself to apply the stored choice again. The playing video may get another
// index by it, so the copies are published.
void updateMDXPlaybackOrder(QueueController* self, SEL) {
  self->videos.shuffle(self->shuffleWanted, kShuffleSeed);
  published(self);
}

// Plays the video at the index and tells the system what now plays.
void startPlaying(QueueController* self, NSInteger index) {
  // A bad index ends here, before the queue or the system's information is touched, so the earlier
  // video goes on playing.
  if (!self->videos.isIndex(index)) return;
  self->videos.play(index);
  published(self);
  hosts::TrackInfo info = videoInfo(self->videos.at(index));
  Ref<> nowPlaying = NSDictionary::of({
      {"title"_ns, NSString::make(info.title)},
      {"artist"_ns, NSString::make(info.artist)},
      {"playbackDuration"_ns, NSNumber::withDouble(kVideoDuration)},
      {MPNowPlayingInfoPropertyElapsedPlaybackTime, NSNumber::withDouble(0.0)},
  });
  // Sets a whole new dictionary, with the elapsed time at 0, so nothing of the previous video
  // remains in it.
  MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(nowPlaying);
}

// Only the index has an effect. Both play methods end in startPlaying, so the two selectors do the
// same and a video starts at 0 whatever startTime says.
void playLong(QueueController* self, SEL, NSInteger index, NSInteger source, BOOL internal,
              double startTime) {
  (void)source, (void)internal, (void)startTime;
  startPlaying(self, index);
}
void playShort(QueueController* self, SEL, NSInteger index, NSInteger source, double startTime) {
  (void)source, (void)startTime;
  startPlaying(self, index);
}

void mediaTimeDidChange(QueueController*, SEL, double time, double total) {
  // The app's player moves on; the system's now-playing information keeps
  // the time it was given when the video started.
  (void)time, (void)total;
}

}  // namespace

Class queueControllerClass() {
  return objc::namedClass<"YTMQueueController">();
}

// Takes the place of any earlier observer; an empty function turns observing off, as dealloc tests
// it before the call.
void setControllerCleanUpObserver(std::function<void(id controller)> observer) {
  std::lock_guard<std::mutex> hold(cleanUpObserver().lock);
  cleanUpObserver().observer = std::move(observer);
}

void registerQueueControllerClass(bool longPlaySelector, bool answersNextVideo) {
  ClassBuilder b("YTMQueueController", "NSObject");
  // The type strings follow the functions' signatures: "v@:qqd" is a void method with self, the
  // selector, two NSIntegers and a double. A changed signature needs its string changed too.
  b.storage<QueueController>()
      .method<&init>("init", "@@:")
      .method<&commonInit>("commonInit", "v@:")
      .method<&dealloc>("dealloc", "v@:")
      .method<&queueCount>("queueCount", "q@:")
      .method<&nowPlayingIndex>("nowPlayingIndex", "q@:")
      .method<&nextVideoIndex>("nextVideoIndex", "q@:")
      .method<&hasAutoplayVideo>("hasAutoplayVideo", "B@:")
      .method<&nextVideoWithAutoplay>("nextVideoWithAutoplay:", "@@:B")
      .method<&videoAtIndex>("videoAtIndex:", "@@:q")
      .method<&addQueueItems>("addQueueItems:numItemsToReveal:atIndex:", "B@:@qq")
      .method<&removeVideoAtIndex>("removeVideoAtIndex:", "v@:q")
      .method<&moveItem>("moveItemAtIndexPath:toIndexPath:", "v@:@@")
      .method<&automixDidRemove>("automixController:didRemoveRenderersAtIndexes:", "v@:@@")
      .method<&automixDidInsert>("automixController:didInsertRenderersAtIndexes:response:",
                                 "v@:@@@")
      .method<&setAutoExtend>("setAutoExtendPlaybackQueueEnabled:", "v@:B")
      .method<&setAutoplayVideo>("setAutoplayVideo:", "v@:@")
      .method<&setShuffleEnabled>("setShuffleEnabled:", "v@:B")
      .method<&updateMDXPlaybackOrder>("updateMDXPlaybackOrder", "v@:")
      .method<&playShort>("playItemAtIndex:autoPlaySource:atStartTime:", "v@:qqd")
      .method<&mediaTimeDidChange>("contentVideoMediaTimeDidChangeToTime:totalMediaTime:", "v@:dd");
  // The optional methods have to be added before build. Without nextVideo, callers still have
  // hasAutoplayVideo and nextVideoWithAutoplay:, which nextVideo is made of.
  if (answersNextVideo) b.method<&nextVideo>("nextVideo", "@@:");
  // The short play method is registered in any case, so a controller with the long one answers
  // both.
  if (longPlaySelector) {
    b.method<&playLong>(
        "playItemAtIndex:autoPlaySource:isPlaybackControllerInternalTransition:atStartTime:",
        "v@:qqBd");
  }
  b.build();
}

}  // namespace youtube_music
