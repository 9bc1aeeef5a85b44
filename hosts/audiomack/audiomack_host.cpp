// The Audiomack driver: each user action goes through the now-playing
// controller's own methods, as the app's screens send them.
#include "hosts/audiomack/audiomack_host.h"

#include <mutex>

#include "foundation/NSString.h"
#include "hosts/audiomack/classes.h"
#include "hosts/kit/step_checks.h"
#include "notifications/NSNotificationCenter.h"
#include "objc/runtime.h"

namespace audiomack {

// Turns each simulated user action into the message the app's screens would send to the
// now-playing controller, and reads the outcome back from that controller's NowPlaying storage.
// Steps that need a position are checked first and return a failed result, because the
// controller's methods return nothing and ignore a bad index. The driver caches no queue state, so
// changes made to the controller by others show up at once. The constructor registers the classes
// and subscribes the controller to "songChanged", but sharedInstance answers it only after
// launch().
void registerClasses() {
  static std::once_flag once;
  // Both the constructor and makeSong() come through here, so whichever runs first registers the
  // classes and later calls pass straight on.
  std::call_once(once, [] {
    hosts::sdwebimage::registerClasses();
    registerSongClass();
    registerNowPlayingClass();
  });
}

AudiomackHost::AudiomackHost() {
  registerClasses();
  controller_ = msgSend<Ref<>>(nowPlayingClass(), "new"_sel);
  msgSend<void>(NSNotificationCenter::defaultCenter(), "addObserver:selector:name:object:"_sel,
                controller_, "songChanged:"_sel, "songChanged"_ns, nil);
}

AudiomackHost::~AudiomackHost() {
  msgSend<void>(NSNotificationCenter::defaultCenter(), "removeObserver:"_sel, controller_);
  // Clears the shared instance only if it is still this controller, so a host launched later keeps
  // its own.
  clearSharedNowPlaying(controller_);
}

void AudiomackHost::launch() {
  setSharedNowPlaying(controller_);
}

long AudiomackHost::count() const {
  return static_cast<long>(static_cast<NowPlaying*>(controller_.get())->songs.size());
}

hosts::StepResult AudiomackHost::enqueue(const hosts::TrackInfo& track) {
  // Appends by inserting at the index just past the end: with three songs the index is 3, which
  // addSong:atIndex: still accepts.
  msgSend<void>(controller_, "addSong:atIndex:"_sel, makeSong(track), NSInteger{count()});
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::insert(long index, const hosts::TrackInfo& track) {
  if (hosts::StepResult r = hosts::checkInsertIndex(index, count()); !r) return r;
  msgSend<void>(controller_, "addSong:atIndex:"_sel, makeSong(track), NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::play(long index) {
  if (hosts::StepResult r = hosts::checkTrackIndex("play", index, count()); !r) return r;
  msgSend<void>(controller_, "playSongAtIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::next() {
  // With no current song the index is -1, so a queue of two gives 0 >= 2 and the step goes on to
  // start the first song. An empty queue gives 0 >= 0 and fails.
  if (currentIndex() + 1 >= count())
    return hosts::StepResult::failed("next: the current track is the last one");
  msgSend<void>(controller_, "playNext"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::previous() {
  // Covers both the first song (0) and no current song (-1).
  if (currentIndex() <= 0)
    return hosts::StepResult::failed("previous: no track before the current one");
  msgSend<void>(controller_, "playPrev:"_sel, nil);
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::move(long from, long to) {
  if (hosts::StepResult r = hosts::checkTrackIndex("move", from, count()); !r) return r;
  // The target is checked as an existing place, not as an insert position, since it is the index
  // the song will have once the move is done.
  if (hosts::StepResult r = hosts::checkTrackIndex("move", to, count()); !r) return r;
  msgSend<void>(controller_, "movedSongFromIndex:toIndex:"_sel, NSInteger{from}, NSInteger{to});
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::remove(long index) {
  if (hosts::StepResult r = hosts::checkTrackIndex("remove", index, count()); !r) return r;
  msgSend<void>(controller_, "removeSongAtIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::shuffle(bool on) {
  // The app's shuffle button toggles; already so, it is not pressed.
  if (static_cast<NowPlaying*>(controller_.get())->shuffled != on)
    msgSend<void>(controller_, "toggleShuffle"_sel);
  return hosts::StepResult::done();
}

void AudiomackHost::setArtworkMode(hosts::ArtworkMode mode) {
  hosts::sdwebimage::setArtworkMode(mode);
}

std::vector<hosts::TrackInfo> AudiomackHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  // An object that is not an AMSong yields an empty TrackInfo instead of being skipped, so
  // positions here match the controller's indexes.
  for (const Ref<>& song : static_cast<NowPlaying*>(controller_.get())->songs)
    out.push_back(songInfo(song));
  return out;
}

long AudiomackHost::currentIndex() const {
  return static_cast<NowPlaying*>(controller_.get())->lookupIndex;
}

long AudiomackHost::displayRefreshes() const {
  return static_cast<NowPlaying*>(controller_.get())->displayRefreshes;
}

}  // namespace audiomack
