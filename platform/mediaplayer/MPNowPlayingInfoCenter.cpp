// The MPNowPlayingInfoCenter class and the now-playing keys.
#include "mediaplayer/MPNowPlayingInfoCenter.h"

#include <map>
#include <string>

#include "load_order.h"
#include "objc/class_builder.h"

// Gives each player one center object that holds its now-playing dictionary, and exposes it to
// Objective-C messages. The free functions are thin method bodies that forward to the struct's
// members, and registerClass ties them to their selectors. Centers come from makeCenter, once for
// the default one and once per identifier in a map. The constructor load registers the class and
// fills in the key, which is null until then.
NSString* MPNowPlayingInfoPropertyElapsedPlaybackTime = nullptr;

namespace {

Ref<> defaultCenter(Class, SEL) {
  return reinterpret_cast<id>(MPNowPlayingInfoCenter::defaultCenter());
}
Ref<> infoCenterForPlayerID(Class, SEL, id playerID) {
  NSString* name = ns_cast<NSString>(playerID);
  if (!name) return nil;
  return reinterpret_cast<id>(MPNowPlayingInfoCenter::forPlayer(name->str()));
}
Ref<> nowPlayingInfo(MPNowPlayingInfoCenter* self, SEL) {
  return self->nowPlayingInfo();
}
void setNowPlayingInfo(MPNowPlayingInfoCenter* self, SEL, id info) {
  self->setNowPlayingInfo(info);
}

Class registerClass() {
  if (Class existing = objc_getClass("MPNowPlayingInfoCenter")) return existing;
  return ClassBuilder("MPNowPlayingInfoCenter", "NSObject")
      .storage<MPNowPlayingInfoCenter>()
      .classMethod<&defaultCenter>("defaultCenter", "@@:")
      .classMethod<&infoCenterForPlayerID>("infoCenterForPlayerID:", "@@:@")
      .method<&nowPlayingInfo>("nowPlayingInfo", "@@:")
      .method<&setNowPlayingInfo>("setNowPlayingInfo:", "v@:@")
      .build();
}

MPNowPlayingInfoCenter* makeCenter() {
  Ref<> obj = class_createInstance(MPNowPlayingInfoCenter::cls(), 0);
  // Made immortal before detach() gives up the Ref, so the raw pointers that defaultCenter and
  // forPlayer keep stay valid.
  objc_makeImmortal(obj);
  return reinterpret_cast<MPNowPlayingInfoCenter*>(obj.detach());
}

__attribute__((constructor(PLATFORM_LOAD_MEDIAPLAYER))) void load() {
  MPNowPlayingInfoCenter::cls();
  MPNowPlayingInfoPropertyElapsedPlaybackTime = "MPNowPlayingInfoPropertyElapsedPlaybackTime"_ns;
}

}  // namespace

Class MPNowPlayingInfoCenter::cls() {
  static Class cls = registerClass();
  return cls;
}

MPNowPlayingInfoCenter* MPNowPlayingInfoCenter::defaultCenter() {
  static MPNowPlayingInfoCenter* const center = makeCenter();
  return center;
}

MPNowPlayingInfoCenter* MPNowPlayingInfoCenter::forPlayer(std::string_view playerID) {
  static std::mutex mapLock;
  // Never destroyed: centers live for the process, and other threads may
  // still ask for one while the process exits.
  static auto* const centers = new std::map<std::string, MPNowPlayingInfoCenter*, std::less<>>;
  std::lock_guard<std::mutex> hold(mapLock);
  auto it = centers->find(playerID);
  // Made while mapLock is held, so two threads asking for the same new identifier get one center.
  // The default center is not in this map.
  if (it == centers->end()) it = centers->emplace(std::string(playerID), makeCenter()).first;
  return it->second;
}

Ref<NSDictionary> MPNowPlayingInfoCenter::nowPlayingInfo() const {
  std::lock_guard<std::mutex> hold(lock);
  // The returned Ref is made while the lock is held, so a setter on another thread cannot release
  // the dictionary first.
  return info;
}

void MPNowPlayingInfoCenter::setNowPlayingInfo(id dictionary) {
  // The copy is made before taking the lock: copying runs the caller's objects' code.
  Ref<NSDictionary> copy;
  if (ns_cast<NSDictionary>(dictionary)) {
    copy = ref_cast<NSDictionary>(msgSend<Ref<>>(dictionary, "copy"_sel));
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    // For anything but a dictionary copy is still nil, so the swap clears info.
    std::swap(info, copy);
  }
  // The old information is released here, outside the lock.
}
