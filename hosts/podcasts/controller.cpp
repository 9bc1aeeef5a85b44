// MTPlaybackQueueController and MTAppDelegate_Shared: the Podcasts app's
// shared playback queue controller, which owns the manifest, and the app
// delegate whose launch makes it.
#include <string>

#include "foundation/ns_cast.h"
#include "hosts/kit/shared_object.h"
#include "hosts/podcasts/classes.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/exception.h"
#include "objc/runtime.h"

namespace podcasts {
namespace {

hosts::SharedObject gShared;

Ref<> sharedInstance(Class cls, SEL) {
  if (Ref<> made = gShared.get()) return made;
  return gShared.setIfEmpty(msgSend<Ref<>>(cls, "new"_sel));  // through init, outside the lock
}

Ref<> controllerInit(PlaybackQueueController* self, SEL) {
  self->manifest = msgSend<Ref<>>(manifestClass(), "new"_sel);
  self->otherManifest = msgSend<Ref<>>(manifestClass(), "new"_sel);
  return Ref<>(self);
}

bool answers(PlaybackQueueController* self, SEL sel);

// A selector that this version of the app does not have: sent anyway, it
// raises as an unimplemented method does.
void requireAnswered(PlaybackQueueController* self, SEL sel) {
  if (answers(self, sel)) return;
  objc_raise("NSInvalidArgumentException", std::string("-[MTPlaybackQueueController ") +
                                               sel_getName(sel) +
                                               "]: unrecognized selector sent to instance");
}

Ref<> manifest(PlaybackQueueController* self, SEL cmd) {
  requireAnswered(self, cmd);
  return self->manifest;
}

// The manifest played from when the controller answers only this one; else
// the other manifest, a distinct object with episodes of its own.
Ref<> compositeManifest(PlaybackQueueController* self, SEL) {
  return self->composite.load() ? self->manifest : self->otherManifest;
}

// Judges by the settings alone. kOffset and kRefuse admit both removal selectors, kContent only
// removeItemWithContentID:, and kNone neither; in composite mode `manifest` is denied too.
bool answers(PlaybackQueueController* self, SEL sel) {
  static const SEL kManifest = "manifest"_sel;
  static const SEL kOffset = "nowPlayingInfoCenter:removeItemAtOffset:"_sel;
  static const SEL kContent = "removeItemWithContentID:"_sel;
  Removal removal = self->removal.load();
  if (sel == kManifest) return !self->composite.load();
  if (sel == kOffset) return removal == Removal::kOffset || removal == Removal::kRefuse;
  if (sel == kContent) return removal != Removal::kNone;
  return true;
}

// The removal selectors and `manifest` are answered as the app's version has them.
BOOL respondsToSelector(PlaybackQueueController* self, SEL, SEL sel) {
  // The settings can hide a method that the class has but cannot claim one it lacks. A hidden
  // method still runs if it is sent without asking.
  return answers(self, sel) && class_respondsToSelector(object_getClass(self), sel);
}

Manifest* manifestOf(PlaybackQueueController* self) {
  id m = self->manifest.get();
  return foundation::isKindOf(m, manifestClass()) ? static_cast<Manifest*>(m) : nullptr;
}

BOOL removeAtOffset(PlaybackQueueController* self, SEL cmd, id center, NSInteger offset) {
  requireAnswered(self, cmd);
  ++self->offsetRemovals;
  self->lastOffset = offset;
  self->lastCenter = center;
  Manifest* m = manifestOf(self);
  if (self->removal.load() == Removal::kRefuse || !m) return NO;
  return removeEpisodeAt(m, offset);
}

BOOL removeWithContentID(PlaybackQueueController* self, SEL cmd, id identifier) {
  requireAnswered(self, cmd);
  ++self->contentRemovals;
  if (self->removal.load() == Removal::kRefuse) return NO;
  Manifest* m = manifestOf(self);
  for (NSInteger i = 0; m && i < m->episodes.count(); ++i) {
    Ref<> id_ = msgSend<Ref<>>(m->episodes.at(i), "contentItemIdentifier"_sel);
    if (msgSend<BOOL>(id_, "isEqual:"_sel, identifier)) return removeEpisodeAt(m, i);
  }
  return NO;
}

BOOL didFinishLaunching(AppDelegate* self, SEL, id, id) {
  // Must be read before the message below, which makes the controller if there is none.
  self->controllerBeforeLaunchCode = sharedControllerIfMade() != nil;
  msgSend<Ref<>>(controllerClass(), "sharedInstance"_sel);
  return YES;
}

}  // namespace

Class controllerClass() {
  return objc::namedClass<"MTPlaybackQueueController">();
}
Class appDelegateClass() {
  return objc::namedClass<"MTAppDelegate_Shared">();
}

id sharedControllerIfMade() {
  return gShared.get().get();  // borrowed: the slot holds it
}

void forgetSharedController() {
  gShared.set(nil);
}

void registerControllerClasses() {
  ClassBuilder("MTPlaybackQueueController", "NSObject")
      .storage<PlaybackQueueController>()
      .classMethod<&sharedInstance>("sharedInstance", "@@:")
      .method<&controllerInit>("init", "@@:")
      .method<&manifest>("manifest", "@@:")
      .method<&compositeManifest>("compositeManifest", "@@:")
      .method<&respondsToSelector>("respondsToSelector:", "B@::")
      .method<&removeAtOffset>("nowPlayingInfoCenter:removeItemAtOffset:", "B@:@q")
      .method<&removeWithContentID>("removeItemWithContentID:", "B@:@")
      .build();
  ClassBuilder("MTAppDelegate_Shared", "NSObject")
      .storage<AppDelegate>()
      .method<&didFinishLaunching>("application:didFinishLaunchingWithOptions:", "B@:@@")
      .build();
}

}  // namespace podcasts
