/*
 * Gives the IPC tests something to call, something to listen with and a bounded wait. An action
 * first records its call in the target's storage and then answers or raises; a spy's block stores
 * the user info of each notification it hears. Both stores can be filled from other threads, so
 * each has a mutex, and readers get a copy taken under it. Tests that cannot know when a delivery
 * happens poll such a count through waitUntil.
 */
#include "tests/unit/ipc/ipc_test_support.h"

#include <map>

namespace ipctest {
namespace {

// Deriving from objc_object makes this the layout of the instance itself, so an id of the class
// can be cast straight to it.
struct TargetState : objc_object {
  mutable std::mutex mutex;
  std::vector<Taken> taken;
};

void record(id self, SEL cmd, id argument) {
  auto* s = static_cast<TargetState*>(self);
  std::lock_guard lock(s->mutex);
  s->taken.push_back({sel_getName(cmd), argument, std::this_thread::get_id()});
}

Ref<> echo(id self, SEL cmd, id a) {
  record(self, cmd, a);
  return a;
}
void nothing(id self, SEL cmd, id a) {
  record(self, cmd, a);
}
Ref<> nilResult(id self, SEL cmd, id a) {
  record(self, cmd, a);
  return nil;
}
Ref<> noArgument(id self, SEL cmd) {
  record(self, cmd, nil);
  return "no argument"_ns;
}
void raise(id self, SEL cmd, id a) {
  // Recorded before the raise, so that a failed run is counted too.
  record(self, cmd, a);
  NSRaise("IPCTestFailure", "the action failed");
}
Ref<> constant(id self, SEL cmd, id a) {
  record(self, cmd, a);
  return "constant"_ns;
}

Class targetClass() {
  // The static local registers the class once, even if several threads make the first target
  // together. In the type strings "@" is an object, ":" a selector and "v" no result, so "@@:@"
  // takes one object and returns one.
  static Class cls = ClassBuilder("IPCTestTarget", "NSObject")
                         .storage<TargetState>()
                         .method<&echo>("echo:", "@@:@")
                         .method<&nothing>("nothing:", "v@:@")
                         .method<&nilResult>("nilResult:", "@@:@")
                         .method<&noArgument>("noArgument", "@@:")
                         .method<&raise>("raise:", "v@:@")
                         .method<&constant>("constant:", "@@:@")
                         .build();
  return cls;
}

}  // namespace

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    // Asks once more after the deadline, since the condition may have come true during the last
    // sleep.
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

Target::Target() : object_(msgSend<Ref<>>(targetClass(), "new"_sel)) {}
Target::~Target() = default;

std::vector<Taken> Target::taken() const {
  auto* s = static_cast<TargetState*>(object_.get());
  std::lock_guard lock(s->mutex);
  return s->taken;
}
size_t Target::count() const {
  return taken().size();
}

struct Spy::Shared {
  mutable std::mutex mutex;
  std::vector<Ref<>> userInfos;
};

Spy::Spy(id name) : center_(distributedCenter()), shared_(std::make_shared<Shared>()) {
  // The block holds a weak pointer, so a notification still being delivered while the spy is
  // destroyed finds either live storage or nothing to do.
  std::weak_ptr<Shared> weak = shared_;
  Ref<Block> block = makeBlock<void(id)>([weak](id notification) {
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->mutex);
      s->userInfos.push_back(msgSend<Ref<>>(notification, "userInfo"_sel));
    }
  });
  token_ = msgSend<Ref<>>(center_, "addObserverForName:object:queue:usingBlock:"_sel, name, nil,
                          nil, block);
}
Spy::~Spy() {
  msgSend<void>(center_, "removeObserver:"_sel, token_);
}

std::vector<Ref<>> Spy::userInfos() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->userInfos;
}
size_t Spy::count() const {
  return userInfos().size();
}

Ref<> distributedCenter() {
  return msgSend<Ref<>>(objc_getClass("NSDistributedNotificationCenter"), "defaultCenter"_sel);
}

Ref<> center(const char* name) {
  return msgSend<Ref<>>(ODCenter::cls(), "centerNamed:"_sel, name ? NSString::make(name) : nil);
}

void post(id name, id userInfo) {
  msgSend<void>(distributedCenter(), "postNotificationName:object:userInfo:"_sel, name, nil,
                userInfo);
}

}  // namespace ipctest
