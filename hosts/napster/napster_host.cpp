// The Napster driver: each user action goes through the player controller's
// own methods, as the app's screens send them.
#include "hosts/napster/napster_host.h"

#include <mutex>

#include "hosts/napster/classes.h"
#include "objc/runtime.h"

namespace napster {

// Sets up a player controller, its image provider and an app delegate, then passes user steps to
// the controller as messages. Registration runs once, before the first object is made, and
// concurrent callers wait until it is complete. The steps answer done without reading a result
// back. The queue, its count and the current index are read directly from the controller's
// storage.
void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerCatalogClasses();
    registerPlayerClasses();
  });
}

namespace {
// Unchecked, so the object must come from the player controller class.
PlayerController* state(id controller) {
  return static_cast<PlayerController*>(controller);
}
}  // namespace

NapsterHost::NapsterHost() {
  registerClasses();
  controller_ = msgSend<Ref<>>(playerControllerClass(), "new"_sel);
  state(controller_)->imageProvider = makeImageProvider();
  delegate_ = msgSend<Ref<>>(appDelegateClass(), "new"_sel);
  static_cast<AppDelegate*>(delegate_.get())->playerController = controller_;
  // Done last, so that whoever gets the delegate from the router finds its controller in place.
  setRoutedAppDelegate(delegate_);
}

// Names its own delegate, so if a second host has since routed another one, destroying this host
// leaves that one routed.
NapsterHost::~NapsterHost() {
  clearRoutedAppDelegate(delegate_);
}

// Nothing is left to do, as the constructor has already routed the delegate.
void NapsterHost::launch() {}

long NapsterHost::count() const {
  return state(controller_)->items.count();
}

hosts::StepResult NapsterHost::appendTrack(const hosts::TrackInfo& track) {
  msgSend<void>(controller_, "addItem:"_sel, makeItem(track));
  return hosts::StepResult::done();
}

hosts::StepResult NapsterHost::enqueueItem(const hosts::TrackInfo& track, ItemKind kind) {
  msgSend<void>(controller_, "addItem:"_sel, makeItem(track, kind));
  return hosts::StepResult::done();
}

hosts::StepResult NapsterHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(controller_, "insertItem:atIndex:"_sel, makeItem(track),
                static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

hosts::StepResult NapsterHost::playTrack(long index) {
  msgSend<void>(controller_, "playItemAtIndex:"_sel, static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

hosts::StepResult NapsterHost::playNext() {
  msgSend<void>(controller_, "playNext"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult NapsterHost::playPrevious() {
  msgSend<void>(controller_, "playPrevious"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult NapsterHost::moveTrack(long from, long to) {
  msgSend<void>(controller_, "moveItemAtIndex:toIndex:"_sel, static_cast<NSInteger>(from),
                static_cast<NSInteger>(to));
  return hosts::StepResult::done();
}

hosts::StepResult NapsterHost::removeTrack(long index) {
  msgSend<void>(controller_, "removeItemAtIndex:"_sel, static_cast<NSInteger>(index));
  return hosts::StepResult::done();
}

// Turns a wanted state into a toggle: asking for true twice sends toggleShuffle once, where a
// second toggle would switch shuffle off again.
hosts::StepResult NapsterHost::setShuffle(bool on) {
  // The app's shuffle button toggles; already so, it is not pressed.
  if (on != static_cast<bool>(msgSend<BOOL>(controller_, "isShuffled"_sel))) {
    msgSend<void>(controller_, "toggleShuffle"_sel);
  }
  return hosts::StepResult::done();
}

void NapsterHost::setArtworkMode(hosts::ArtworkMode mode) {
  // The mode is atomic, so it can change while another thread asks for an image. Images already
  // handed out stay as they are.
  static_cast<ImageProvider*>(state(controller_)->imageProvider.get())->mode = mode;
}

std::vector<hosts::TrackInfo> NapsterHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  // Each item adds one entry, an empty one if it is no queue item, so positions here match
  // currentIndex.
  for (const Ref<>& item : state(controller_)->items.items()) out.push_back(itemInfo(item));
  return out;
}

long NapsterHost::currentIndex() const {
  return state(controller_)->items.current();
}

}  // namespace napster
