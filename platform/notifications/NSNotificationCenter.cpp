// The in-process notification center.
#include "notifications/NSNotificationCenter.h"

#include <algorithm>
#include <string_view>

#include "foundation/NSException.h"
#include "foundation/registration.h"
#include "objc/class_builder.h"

namespace notifications {

Class observerTokenClass() {
  // The static local builds the class once, even when several threads ask for it first.
  static const Class c = [] {
    foundation::registerClasses();
    return ClassBuilder("__NSObserver", "NSObject").build();
  }();
  return c;
}

Ref<> makeObserverToken() {
  return class_createInstance(observerTokenClass(), 0);
}

}  // namespace notifications

namespace {

bool sameName(NSString* a, NSString* b) {
  // The pointer test comes first and also makes two nil names equal; a nil name against a real one
  // is unequal.
  return a == b || (a && b && a->equals(b));
}

bool matches(const NSNotificationCenter::Observation& o, NSNotification* note) {
  // A nil filter skips its test, so an observation with neither name nor object matches each
  // notification posted.
  if (o.name && !sameName(o.name.get(), note->name.get())) return false;
  return !o.object || o.object == note->object.get();
}

// Whether the calling thread already runs the queue's work.
bool runningOn(NSOperationQueue* q) {
  return NSOperationQueue::current() == q;
}

// Whether the observer's method takes no argument ("v@:"): the runtime's
// calling convention lets such a method be named as a notification selector,
// the notification argument going unused, so it is sent without it.
bool takesNoArgument(id target, SEL selector) {
  Method m = class_getInstanceMethod(object_getClass(target), selector);
  std::string_view types = m ? method_getTypeEncoding(m) : "";
  // In "v@:" the "@:" is found at 1, and 1 + 2 equals the length 3, so there is no argument. In
  // "v@:@" the length is 4, so there is one. A method that is not found gives an empty string and
  // counts as taking the argument.
  size_t self = types.find("@:");
  return self != std::string_view::npos && self + 2 == types.size();
}

// Returns false when the observer is gone.
bool deliver(const NSNotificationCenter::Observation& o, NSNotification* note) {
  // An observation removed since the post took its copy is skipped. It is not reported as gone,
  // because remove() has already erased it from the list.
  if (!o.live->load(std::memory_order_acquire)) return true;
  if (o.selector) {
    // The strong reference keeps the observer alive while its method runs, even if the last other
    // reference goes away meanwhile.
    Ref<> target = o.observer.lock();
    if (!target) return false;
    if (takesNoArgument(target, o.selector)) {
      msgSend<void>(target, o.selector);
    } else {
      msgSend<void>(target, o.selector, note);
    }
    return true;
  }
  // A poster already on the target queue runs the block in place: waiting there for a queue that
  // runs one operation at a time would block the very operation that has to finish first.
  if (!o.queue || runningOn(o.queue.get())) {
    callBlock<void>(o.block.get(), note);
    return true;
  }
  // The post waits for the block, as it does on the device.
  struct Wait {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared by the poster and the operation, since the poster may wake and return while the
  // operation is still inside notify_all().
  auto wait = std::make_shared<Wait>();
  Ref<NSNotification> held(note);
  o.queue->addOperation([wait, block = o.block, held, live = o.live] {
    struct Signal {
      Wait* w;
      // Signalling from a destructor wakes the poster even when the block throws or is skipped.
      ~Signal() {
        std::lock_guard lock(w->mutex);
        w->done = true;
        w->cv.notify_all();
      }
    } signal{wait.get()};
    // Checked again because the observer may have been removed while the operation waited its
    // turn.
    if (live->load(std::memory_order_acquire)) callBlock<void>(block.get(), held.get());
  });
  dispatch::BlockingScope blocking;
  std::unique_lock lock(wait->mutex);
  // The predicate covers a block that finished before the wait began, as well as spurious wakeups.
  wait->cv.wait(lock, [&] { return wait->done; });
  return true;
}

Ref<> defaultCenterOf(Class, SEL) {
  return Ref<>(reinterpret_cast<id>(NSNotificationCenter::defaultCenter()));
}

void addObserverSelector(NSNotificationCenter* self, SEL, id observer, SEL selector, id name,
                         id object) {
  if (!observer || !selector) return;
  NSNotificationCenter::Observation o;
  o.observerKey = observer;
  o.observer = Weak<>(observer);
  o.live = std::make_shared<std::atomic<bool>>(true);
  o.selector = selector;
  o.name = ref_cast<NSString>(msgSend<Ref<>>(name, "copy"_sel));
  o.object = object;
  // The lock is taken after the copy message, so no foreign code runs under it. Numbering and
  // appending under the same lock keep the list sorted by order.
  std::lock_guard lock(self->mutex);
  o.order = self->nextOrder++;
  self->observations.push_back(std::move(o));
}

Ref<> addObserverBlock(NSNotificationCenter* self, SEL, id name, id object, id queue,
                       Block* block) {
  if (!block) NSRaise(NSInvalidArgumentException, "a block observer needs a block");
  NSNotificationCenter::Observation o;
  o.token = notifications::makeObserverToken();
  // The token's address is the key that remove() compares. The observation holds the token, so
  // that address cannot be reused while the entry exists.
  o.observerKey = o.token.get();
  o.live = std::make_shared<std::atomic<bool>>(true);
  o.block = Block_copy(block);
  o.queue = ns_cast<NSOperationQueue>(queue);
  o.name = ref_cast<NSString>(msgSend<Ref<>>(name, "copy"_sel));
  o.object = object;
  // Taken before o is moved into the list, which would leave o.token empty.
  Ref<> token = o.token;
  std::lock_guard lock(self->mutex);
  o.order = self->nextOrder++;
  self->observations.push_back(std::move(o));
  return token;
}

void postNotification(NSNotificationCenter* self, SEL, id note) {
  NSNotification* n = ns_cast<NSNotification>(note);
  if (!n) NSRaise(NSInvalidArgumentException, "postNotification: needs an NSNotification");
  self->post(n);
}

void postNameObjectUserInfo(NSNotificationCenter* self, SEL, id name, id object, id userInfo) {
  if (!name) NSRaise(NSInvalidArgumentException, "a notification needs a name");
  // The temporary notification lives until the end of the full expression, thus through the whole
  // synchronous delivery.
  self->post(NSNotification::make(name, object, userInfo));
}

void postNameObject(NSNotificationCenter* self, SEL cmd, id name, id object) {
  postNameObjectUserInfo(self, cmd, name, object, nil);
}

void removeObserver(NSNotificationCenter* self, SEL, id observer) {
  // With nil for both filters, each entry of this observer goes, whatever its name or object.
  self->remove(observer, nil, nil);
}

void removeObserverNameObject(NSNotificationCenter* self, SEL, id observer, id name, id object) {
  self->remove(observer, name, object);
}

}  // namespace

Class NSNotificationCenter::cls() {
  static const Class c = [] {
    foundation::registerClasses();
    return ClassBuilder("NSNotificationCenter", "NSObject")
        .storage<NSNotificationCenter>()
        .classMethod<&defaultCenterOf>("defaultCenter", "@@:")
        .method<&addObserverSelector>("addObserver:selector:name:object:", "v@:@:@@")
        .method<&addObserverBlock>("addObserverForName:object:queue:usingBlock:", "@@:@@@@?")
        .method<&postNotification>("postNotification:", "v@:@")
        .method<&postNameObject>("postNotificationName:object:", "v@:@@")
        .method<&postNameObjectUserInfo>("postNotificationName:object:userInfo:", "v@:@@@")
        .method<&removeObserver>("removeObserver:", "v@:@")
        .method<&removeObserverNameObject>("removeObserver:name:object:", "v@:@@@")
        .build();
  }();
  return c;
}

NSNotificationCenter* NSNotificationCenter::defaultCenter() {
  static NSNotificationCenter* const center = [] {
    // detach() gives up the reference without releasing it, so the center outlives this
    // initializer.
    auto* c = reinterpret_cast<NSNotificationCenter*>(class_createInstance(cls(), 0).detach());
    objc_makeImmortal(reinterpret_cast<id>(c));
    return c;
  }();
  return center;
}

void NSNotificationCenter::post(NSNotification* note) {
  // Keeps the notification alive for the whole post, even if an observer drops the caller's last
  // reference.
  Ref<NSNotification> held(note);
  std::vector<Observation> targets;
  {
    std::lock_guard lock(mutex);
    // The matches are copied, so an observer added during delivery waits for the next post. The
    // copies share the live flag with the list, which is how a removal during delivery still
    // reaches them.
    for (const Observation& o : observations) {
      if (matches(o, note)) targets.push_back(o);
    }
  }
  // Delivered outside the lock: observers may add and remove observers.
  std::vector<uint64_t> gone;
  for (const Observation& o : targets) {
    if (!deliver(o, note)) gone.push_back(o.order);
  }
  if (gone.empty()) return;
  // Declared before the lock and so destroyed after it is released. Freeing a block can run
  // destructors that call the center again, which would deadlock on this non-recursive mutex.
  std::vector<Observation> dropped;  // released outside the lock
  std::lock_guard lock(mutex);
  std::erase_if(observations, [&](Observation& o) {
    // Entries are found again by order, not by index, since the list may have changed during
    // delivery. If orders 4 and 7 are gone, exactly those two are erased wherever they now stand.
    if (std::find(gone.begin(), gone.end(), o.order) == gone.end()) return false;
    dropped.push_back(std::move(o));
    return true;
  });
}

void NSNotificationCenter::remove(id observer, id name, id object) {
  if (!observer) return;
  NSString* n = ns_cast<NSString>(name);
  std::vector<Observation> removed;  // released outside the lock
  std::lock_guard lock(mutex);
  std::erase_if(observations, [&](Observation& o) {
    if (o.observerKey != observer) return false;
    if (n && !sameName(o.name.get(), n)) return false;
    if (object && o.object != object) return false;
    // Pairs with the acquire loads in deliver(): a post that already copied this entry sees the
    // flag and skips it, unless its call has already begun.
    o.live->store(false, std::memory_order_release);
    removed.push_back(std::move(o));
    return true;
  });
}
