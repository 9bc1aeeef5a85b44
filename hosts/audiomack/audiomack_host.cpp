// The Audiomack driver: each user action goes through the now-playing
// controller's own methods, as the app's screens send them.
#include "hosts/audiomack/audiomack_host.h"

#include <mutex>

#include "foundation/NSString.h"
#include "hosts/audiomack/classes.h"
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
  return static_cast<NowPlaying*>(controller_.get())->songs.count();
}

hosts::StepResult AudiomackHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(controller_, "addSong:atIndex:"_sel, makeSong(track), NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::playTrack(long index) {
  msgSend<void>(controller_, "playSongAtIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::playNext() {
  msgSend<void>(controller_, "playNext"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::playPrevious() {
  msgSend<void>(controller_, "playPrev:"_sel, nil);
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::moveTrack(long from, long to) {
  msgSend<void>(controller_, "movedSongFromIndex:toIndex:"_sel, NSInteger{from}, NSInteger{to});
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::removeTrack(long index) {
  msgSend<void>(controller_, "removeSongAtIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult AudiomackHost::setShuffle(bool on) {
  // The app's shuffle button toggles; already so, it is not pressed.
  if (static_cast<NowPlaying*>(controller_.get())->songs.shuffled() != on)
    msgSend<void>(controller_, "toggleShuffle"_sel);
  return hosts::StepResult::done();
}

void AudiomackHost::setArtworkMode(hosts::ArtworkMode mode) {
  hosts::sdwebimage::setArtworkMode(mode);
}

std::vector<hosts::TrackInfo> AudiomackHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  for (const Ref<>& song : static_cast<NowPlaying*>(controller_.get())->songs.items())
    out.push_back(songInfo(song));
  return out;
}

long AudiomackHost::currentIndex() const {
  return static_cast<NowPlaying*>(controller_.get())->songs.current();
}

long AudiomackHost::displayRefreshes() const {
  return static_cast<NowPlaying*>(controller_.get())->displayRefreshes;
}

long AudiomackHost::songLookups() const {
  return static_cast<NowPlaying*>(controller_.get())->songLookups;
}

}  // namespace audiomack
