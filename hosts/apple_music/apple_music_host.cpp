// The Music driver: each user action goes through the queue objects' own
// methods, as the app's screens and its player send them.
#include "hosts/apple_music/apple_music_host.h"

#include <mutex>

#include "hosts/apple_music/classes.h"
#include "objc/block.h"
#include "objc/runtime.h"
#include "uikit/UIScreen.h"

namespace apple_music {

// Any name other than "coordinator", an unknown one included, selects the playlist way.
Way wayOf(std::string_view variant) {
  return variant == "coordinator" ? Way::kCoordinator : Way::kPlaylist;
}

void registerClasses(Way way) {
  static std::once_flag once;
  // The first caller's way wins for the whole process; a later call with the other way changes
  // nothing. Concurrent callers wait here until the classes are registered.
  std::call_once(once, [way] {
    registerItemClasses();
    if (way == Way::kPlaylist) registerPlaylistManagerClass();
    registerCoordinatorClasses();
  });
}

AppleMusicHost::AppleMusicHost(Way way)
    : PlayOrderDriver(&itemInfo), way_(way), adds_(std::make_shared<std::atomic<int>>(0)) {
  registerClasses(way);
}

AppleMusicHost::~AppleMusicHost() = default;

void AppleMusicHost::launch() {
  // A second launch keeps the existing queue. After releaseQueue() target() is nil again, so
  // launching then builds new, empty queue objects.
  if (target()) return;
  feeder_ = msgSend<Ref<>>(queueFeederClass(), "new"_sel);
  if (way_ == Way::kPlaylist) {
    manager_ = msgSend<Ref<>>(playlistManagerClass(), "new"_sel);
  } else {
    controller_ = msgSend<Ref<>>(queueControllerClass(), "new"_sel);
    coordinator_ = msgSend<Ref<>>(queueCoordinatorClass(), "new"_sel);
    // This makes the controller the coordinator's delegate; without it the controller would not
    // hear of changed items.
    msgSend<void>(controller_, "setQueueCoordinator:"_sel, coordinator_);
  }
}

// Once these are gone target() is nil, so steps that check launched() fail, while queue() is empty
// and currentIndex() is -1. The feeder is kept until the next launch replaces it.
void AppleMusicHost::releaseQueue() {
  manager_ = nullptr;
  controller_ = nullptr;
  coordinator_ = nullptr;
}

id AppleMusicHost::target() const {
  return way_ == Way::kPlaylist ? manager_.get() : controller_.get();
}

hosts::StepResult AppleMusicHost::ready(const char* step) const {
  if (target()) return hosts::StepResult::done();
  return hosts::StepResult::failed(std::string(step) + ": the app has no queue (not launched)");
}

const hosts::PlayOrder* AppleMusicHost::playOrder() const {
  if (manager_) return &static_cast<PlaylistManager*>(manager_.get())->playlist;
  if (controller_) return &static_cast<QueueController*>(controller_.get())->playlist;
  return nullptr;
}

hosts::StepResult AppleMusicHost::appendTrack(const hosts::TrackInfo& track) {
  msgSend<void>(target(), "appendItem:"_sel, makeGenericItem(track));
  return hosts::StepResult::done();
}

hosts::StepResult AppleMusicHost::enqueueMedia(const hosts::TrackInfo& track) {
  if (hosts::StepResult r = ready("enqueue-media"); !r) return r;
  msgSend<void>(target(), "appendItem:"_sel, makeMediaItem(track));
  return hosts::StepResult::done();
}

hosts::StepResult AppleMusicHost::enqueueUntitled(const hosts::TrackInfo& track) {
  if (hosts::StepResult r = ready("enqueue-untitled"); !r) return r;
  msgSend<void>(target(), "appendItem:"_sel, makeUntitledItem(track));
  return hosts::StepResult::done();
}

void AppleMusicHost::setScale(double scale) {
  UIScreen::main()->setScale(scale);
}

hosts::StepResult AppleMusicHost::insert(long, const hosts::TrackInfo&) {
  return hosts::StepResult::failed(
      "insert: the Music app adds only after the current item (add) or at the end (enqueue)");
}

hosts::StepResult AppleMusicHost::add(const hosts::TrackInfo& track, bool withCompletion) {
  if (hosts::StepResult r = ready(withCompletion ? "add" : "add-nil"); !r) return r;
  Ref<> context = msgSend<Ref<>>(playbackContextClass(), "new"_sel);
  static_cast<PlaybackContext*>(context.get())->item = makeGenericItem(track);
  Ref<Block> completion;
  if (withCompletion) {
    completion = makeBlock<void(id)>([adds = adds_](id) { ++*adds; });
  }
  msgSend<void>(target(), "addPlaybackContext:toQueueWithInsertionType:completionHandler:"_sel,
                context, NSInteger{kInsertAfterCurrent}, completion.get());
  return hosts::StepResult::done();
}

int AppleMusicHost::addsCompleted() const {
  return adds_->load();
}

hosts::StepResult AppleMusicHost::playTrack(long index) {
  if (way_ == Way::kPlaylist) {
    const hosts::PlayOrder& p = *playOrder();
    msgSend<void>(manager_, "player:currentItemDidChangeFromItem:toItem:"_sel,
                  static_cast<PlaylistManager*>(manager_.get())->player, p.currentItem(),
                  p.itemAt(index));
  } else {
    msgSend<void>(controller_, "setCurrentIndex:"_sel, NSInteger{index});
  }
  return hosts::StepResult::done();
}

hosts::StepResult AppleMusicHost::moveTrack(long from, long to) {
  msgSend<void>(target(), "moveItemAtPlaybackIndex:toPlaybackIndex:intoHardQueue:"_sel,
                NSInteger{from}, NSInteger{to}, YES);
  return hosts::StepResult::done();
}

hosts::StepResult AppleMusicHost::removeTrack(long index) {
  msgSend<void>(target(), "removeItemAtPlaybackIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult AppleMusicHost::setShuffle(bool on) {
  static_cast<QueueFeeder*>(feeder_.get())->shuffled = on;
  msgSend<void>(target(), "queueFeederDidInvalidateRealShuffleType:"_sel, feeder_);
  return hosts::StepResult::done();
}

// Needs no launch: the mode is not stored in this host or its queue objects.
void AppleMusicHost::setArtworkMode(hosts::ArtworkMode mode) {
  setCatalogMode(mode);
}

}  // namespace apple_music
