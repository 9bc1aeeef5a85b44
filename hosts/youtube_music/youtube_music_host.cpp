// The YouTube Music driver: each user action goes through the controller's
// own methods, as the app's screens send them.
#include "hosts/youtube_music/youtube_music_host.h"

#include <atomic>
#include <mutex>

#include <nlohmann/json.hpp>

#include "foundation/NSArray.h"
#include "foundation/NSIndexSet.h"
#include "foundation/plist_bridge.h"
#include "hosts/youtube_music/classes.h"
#include "mediaplayer/MPNowPlayingInfoCenter.h"
#include "objc/runtime.h"
#include "uikit/UIApplication.h"
#include "uikit/UIScreen.h"

namespace youtube_music {
namespace {

// Plays the user's part: a step becomes an Objective-C message to the queue controller, so hooks
// on the controller's methods see it as they would a tap on a screen. Classes are registered
// first, launch then makes the controller, and steps come after that. What is queued lives in the
// controller and is read back through playOrder; thumbnail heights stay with the driver. This
// variable remembers which play selector was registered, so that playTrack sends one the class
// has.
std::atomic<PlaySelector> gRegistered{PlaySelector::kLong};

// The app's autoplay source when the user picks a video in the queue.
constexpr long long kUserSelection = 1;

// An unchecked cast, meant for controllers from makeController. What it returns is valid only as
// long as the controller lives.
QueueController* state(id controller) {
  return static_cast<QueueController*>(controller);
}

// Calls itself for the entries of dictionaries and arrays, so nesting is kept. JSON objects sort
// their keys, so the printed line does not depend on the order in which the entries were set.
nlohmann::json toJson(const plist::Value& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, plist::Dict>) {
          nlohmann::json out = nlohmann::json::object();
          for (const auto& [key, item] : v) out[key] = toJson(item);
          return out;
        } else if constexpr (std::is_same_v<T, plist::Array>) {
          nlohmann::json out = nlohmann::json::array();
          for (const auto& item : v) out.push_back(toJson(item));
          return out;
        } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                             std::is_same_v<T, int64_t> || std::is_same_v<T, double>) {
          return v;
        } else {
          return nullptr;  // data and dates: not part of the now-playing information here
        }
      },
      value.v);
}

}  // namespace

void registerClasses(PlaySelector play, NextVideo next) {
  static std::once_flag once;
  // The first call in the process decides; a later one with other choices changes nothing. That is
  // how the constructor can register kLong without undoing the "short" variant chosen earlier.
  std::call_once(once, [play, next] {
    // Set inside the once block, so a later, ignored call cannot make it differ from the methods
    // the class really has.
    gRegistered = play;
    registerVideoClasses();
    registerServiceClasses();
    registerQueueControllerClass(play == PlaySelector::kLong, next == NextVideo::kAnswered);
  });
}

PlaySelector registeredPlaySelector() {
  return gRegistered.load();
}

// Uses the alloc and init messages, so init and the commonInit it sends run, and hooks on them see
// each new controller.
Ref<> YouTubeMusicHost::makeController() {
  Ref<> made = msgSend<Ref<>>(queueControllerClass(), "alloc"_sel);
  return msgSend<Ref<>>(made, "init"_sel);
}

YouTubeMusicHost::YouTubeMusicHost() : PlayOrderDriver(&videoInfo) {
  registerClasses(PlaySelector::kLong);
}

YouTubeMusicHost::~YouTubeMusicHost() = default;

// Before this there is no controller and playOrder gives null. The delegate is set first, so that
// its gimme, the way to the image service, can be reached by the time a controller exists.
void YouTubeMusicHost::launch() {
  Ref<> delegate = msgSend<Ref<>>(objc_getClass("YTMAppDelegate"), "new"_sel);
  UIApplication::shared()->setDelegate(delegate);
  controller_ = makeController();
}

// Points into the controller's own storage: reset or another launch makes an earlier result
// invalid, so it should not be kept.
const hosts::PlayOrder* YouTubeMusicHost::playOrder() const {
  return controller_ ? &state(controller_)->videos : nullptr;
}

hosts::StepResult YouTubeMusicHost::insertTrack(long index, const hosts::TrackInfo& track) {
  // Built with the heights set at this moment; a later thumbnails step does not change videos
  // already queued.
  Ref<> videos = NSArray::of({makeVideo(track, thumbnails_)});
  msgSend<BOOL>(controller_, "addQueueItems:numItemsToReveal:atIndex:"_sel, videos, 1LL,
                static_cast<long long>(index));
  return hosts::StepResult::done();
}

hosts::StepResult YouTubeMusicHost::playTrack(long index) {
  auto i = static_cast<long long>(index);
  // A class registered as short has no long method, so sending that selector would reach a method
  // that does not exist. Where both exist, the long one is sent.
  if (registeredPlaySelector() == PlaySelector::kLong) {
    msgSend<void>(
        controller_,
        "playItemAtIndex:autoPlaySource:isPlaybackControllerInternalTransition:atStartTime:"_sel, i,
        kUserSelection, NO, 0.0);
  } else {
    msgSend<void>(controller_, "playItemAtIndex:autoPlaySource:atStartTime:"_sel, i, kUserSelection,
                  0.0);
  }
  return hosts::StepResult::done();
}

hosts::StepResult YouTubeMusicHost::moveTrack(long from, long to) {
  // The index travels as the row in section 0, and the controller reads only the row.
  msgSend<void>(controller_, "moveItemAtIndexPath:toIndexPath:"_sel, NSIndexPath::forRow(from, 0),
                NSIndexPath::forRow(to, 0));
  return hosts::StepResult::done();
}

hosts::StepResult YouTubeMusicHost::removeTrack(long index) {
  msgSend<void>(controller_, "removeVideoAtIndex:"_sel, static_cast<long long>(index));
  return hosts::StepResult::done();
}

hosts::StepResult YouTubeMusicHost::setShuffle(bool on) {
  msgSend<void>(controller_, "setShuffleEnabled:"_sel, BOOL{on});
  return hosts::StepResult::done();
}

void YouTubeMusicHost::setArtworkMode(hosts::ArtworkMode mode) {
  // The service is shared by the whole process, so the mode outlasts a reset of the controller. A
  // request takes the mode when it starts.
  sharedImageService()->mode = mode;
}

void YouTubeMusicHost::setScale(double scale) {
  UIScreen::main()->setScale(scale);
}

void YouTubeMusicHost::setAutoExtend(bool on) {
  msgSend<void>(controller_, "setAutoExtendPlaybackQueueEnabled:"_sel, BOOL{on});
}

// A track is offered and the extension switched on in one step; null withdraws the video and
// switches it off, whatever setAutoExtend said before.
void YouTubeMusicHost::setAutoplay(const hosts::TrackInfo* track) {
  Ref<> video = track ? makeVideo(*track, thumbnails_) : nil;
  msgSend<void>(controller_, "setAutoplayVideo:"_sel, video);
  msgSend<void>(controller_, "setAutoExtendPlaybackQueueEnabled:"_sel, BOOL{track != nullptr});
}

void YouTubeMusicHost::reset() {
  // Done before the new controller is made, so the clean-up observer hears of the old one while no
  // successor exists yet.
  controller_ = nil;  // the app's last reference: the controller is deallocated
  controller_ = makeController();
}

// Moves nothing in the now-playing information: after a seek to 42.5 it still gives an elapsed
// time of 0.
void YouTubeMusicHost::seek(double seconds) {
  msgSend<void>(controller_, "contentVideoMediaTimeDidChangeToTime:totalMediaTime:"_sel, seconds,
                kVideoDuration);
}

// Asks the system's centre, not the controller. Since neither reset nor the controller's dealloc
// clears it, the last started video still shows after a reset.
std::string YouTubeMusicHost::nowPlayingJson() const {
  Ref<NSDictionary> info = MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
  std::optional<plist::Value> value = foundation::toPlistValue(info);
  if (!value) return "{}";
  return toJson(*value).dump();
}

}  // namespace youtube_music
