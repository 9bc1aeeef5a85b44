// The distributed notification center over the distributed name router.
#include "notifications/NSDistributedNotificationCenter.h"

#include <atomic>
#include <optional>

#include "bus/call_guard.h"
#include "bus/message_check.h"
#include "foundation/NSException.h"
#include "foundation/registration.h"
#include "notifications/user_info_objects.h"
#include "notifications/user_info_source.h"
#include "notify/name_router.h"
#include "objc/class_builder.h"

namespace {

using bus::CallGuard;
using notifications::NameRouter;

// The notification an observer gets for a message; nil when its user info
// does not decode (the message is then dropped). An observer of one name
// gives that name, which is the message's: it need not be made again.
Ref<NSNotification> notificationFor(const bus::Message& m, NSString* observedName) {
  Ref<NSDictionary> info = notifications::userInfoObjects(m);
  if (!info) return nullptr;
  Ref<NSString> name = observedName ? Ref<NSString>(observedName) : NSString::make(m.name);
  Ref<NSString> object = m.object.empty() ? nullptr : NSString::make(m.object);
  return NSNotification::make(name.get(), object.get(), info.get());
}

bool objectMatches(NSString* filter, const bus::Message& m) {
  // A post without an object has an empty m.object, so an observer filtering on "a" does not get
  // it, while one with a nil filter gets every post.
  return !filter || filter->str() == m.object;
}

std::optional<std::string> nameKey(NSString* name) {
  // nullopt asks the router for every name, which an empty string would not express.
  if (!name) return std::nullopt;
  return name->str();
}

// Runs an observer's code, reporting what escapes it.
template <class F>
void guarded(const std::string& name, F&& f) {
  // Catches everything, not only standard exceptions, so one observer's failure does not unwind
  // into the delivery code that called it.
  try {
    f();
  } catch (...) {
    notifications::reportEscapedException(("an observer of '" + name + "' raised").c_str());
  }
}

// Records an observer in two places: the router, which delivers to it, and remotes, which holds
// what a removal is matched against. The guard is shared between the entry and the observer's
// closure, so closing it through the entry also affects calls already on their way. The key is
// kept as a bare address for comparison and does not keep the observer alive.
uint64_t add(NSDistributedNotificationCenter* self, const void* key, NSString* name,
             NSString* object, NameRouter::Observer observer, std::shared_ptr<CallGuard> guard) {
  // Registered under the center's lock so that a removal never misses it.
  std::lock_guard lock(self->remoteMutex);
  uint64_t id = NameRouter::distributed().add(nameKey(name), std::move(observer));
  self->remotes.push_back({id, key, Ref<NSString>(name), Ref<NSString>(object), std::move(guard)});
  return id;
}

// Copied so that a caller who later changes a mutable string does not change what was registered.
// nil stays nil, meaning no restriction.
Ref<NSString> copyString(id s) {
  return ref_cast<NSString>(msgSend<Ref<>>(s, "copy"_sel));
}

Ref<> defaultCenterOf(Class, SEL) {
  return Ref<>(reinterpret_cast<id>(NSDistributedNotificationCenter::defaultCenter()));
}

void addObserverSelector(NSDistributedNotificationCenter* self, SEL, id observer, SEL selector,
                         id name, id object) {
  if (!observer || !selector) return;
  Ref<NSString> n = copyString(name);
  Ref<NSString> filter = copyString(object);
  auto guard = std::make_shared<CallGuard>();
  // The observer's own id, known once it is added: an observer that is gone
  // takes its entry away at the next notification, as the device cleans up.
  auto ownId = std::make_shared<std::atomic<uint64_t>>(0);
  uint64_t id = add(
      self, observer, n.get(), filter.get(),
      [weak = Weak<>(observer), selector, n, filter, guard, ownId,
       home = Weak<NSDistributedNotificationCenter>(self)](const bus::Message& m) {
        Ref<> target = weak.lock();
        if (!target) {
          if (Ref<NSDistributedNotificationCenter> c = home.lock()) c->prune(ownId->load());
          return;
        }
        if (!objectMatches(filter.get(), m)) return;
        Ref<NSNotification> note = notificationFor(m, n.get());
        if (!note) return;
        guard->call([&] { guarded(m.name, [&] { msgSend<void>(target, selector, note.get()); }); });
      },
      guard);
  ownId->store(id);
}

Ref<> addObserverBlock(NSDistributedNotificationCenter* self, SEL, id name, id object, id queue,
                       Block* block) {
  if (!block) NSRaise(NSInvalidArgumentException, "a block observer needs a block");
  Ref<> token = notifications::makeObserverToken();
  Ref<NSString> n = copyString(name);
  Ref<NSString> filter = copyString(object);
  Ref<NSOperationQueue> q = ns_cast<NSOperationQueue>(queue);
  auto guard = std::make_shared<CallGuard>();
  add(
      self, token.get(), n.get(), filter.get(),
      [b = Block_copy(block), q, n, filter, guard](const bus::Message& m) {
        if (!objectMatches(filter.get(), m)) return;
        Ref<NSNotification> note = notificationFor(m, n.get());
        if (!note) return;
        auto run = [b, note, guard, name = m.name] {
          guard->call([&] { guarded(name, [&] { callBlock<void>(b.get(), note.get()); }); });
        };
        if (q) {
          q->addOperation(std::move(run));
        } else {
          run();
        }
      },
      guard);
  return token;
}

void postNameObjectUserInfo(NSDistributedNotificationCenter* self, SEL, id name, id object,
                            id userInfo) {
  self->postDistributed(name, object, userInfo);
}

// The deliverImmediately flag is accepted but ignored: this posts as the form without it does.
void postNameObjectUserInfoImmediately(NSDistributedNotificationCenter* self, SEL, id name,
                                       id object, id userInfo, BOOL) {
  self->postDistributed(name, object, userInfo);
}

void postNameObject(NSDistributedNotificationCenter* self, SEL, id name, id object) {
  self->postDistributed(name, object, nil);
}

void postNotification(NSDistributedNotificationCenter* self, SEL, id note) {
  NSNotification* n = ns_cast<NSNotification>(note);
  if (!n) NSRaise(NSInvalidArgumentException, "postNotification: needs an NSNotification");
  self->postDistributed(n->name.get(), n->object.get(), n->userInfo.get());
}

void removeObserver(NSDistributedNotificationCenter* self, SEL, id observer) {
  self->removeDistributed(observer, nil, nil);
}

void removeObserverNameObject(NSDistributedNotificationCenter* self, SEL, id observer, id name,
                              id object) {
  self->removeDistributed(observer, name, object);
}

}  // namespace

// The subclass registers its own bodies for the observing, posting and removing selectors, and
// method lookup finds these before any inherited ones, so the messages go over the bus. In the
// type strings `@?` is a block and `B` the BOOL.
Class NSDistributedNotificationCenter::cls() {
  static const Class c = [] {
    return ClassBuilder("NSDistributedNotificationCenter", NSNotificationCenter::cls())
        .storage<NSDistributedNotificationCenter>()
        .classMethod<&defaultCenterOf>("defaultCenter", "@@:")
        .method<&addObserverSelector>("addObserver:selector:name:object:", "v@:@:@@")
        .method<&addObserverBlock>("addObserverForName:object:queue:usingBlock:", "@@:@@@@?")
        .method<&postNotification>("postNotification:", "v@:@")
        .method<&postNameObject>("postNotificationName:object:", "v@:@@")
        .method<&postNameObjectUserInfo>("postNotificationName:object:userInfo:", "v@:@@@")
        .method<&postNameObjectUserInfoImmediately>(
            "postNotificationName:object:userInfo:deliverImmediately:", "v@:@@@B")
        .method<&removeObserver>("removeObserver:", "v@:@")
        .method<&removeObserverNameObject>("removeObserver:name:object:", "v@:@@@")
        .build();
  }();
  return c;
}

NSDistributedNotificationCenter* NSDistributedNotificationCenter::defaultCenter() {
  static NSDistributedNotificationCenter* const center = [] {
    auto* c =
        reinterpret_cast<NSDistributedNotificationCenter*>(class_createInstance(cls(), 0).detach());
    objc_makeImmortal(reinterpret_cast<id>(c));
    return c;
  }();
  return center;
}

namespace {

// The message of a post, whose user info `source` holds; raises for what
// cannot be posted.
bus::Message messageFor(id name, id object, id userInfo,
                        std::optional<notifications::FoundationUserInfo>& source) {
  NSString* n = ns_cast<NSString>(name);
  if (!n) NSRaise(NSInvalidArgumentException, "a distributed notification needs a name");
  NSString* o = ns_cast<NSString>(object);
  if (object && !o) {
    NSRaise(NSInvalidArgumentException, NSFormat("the object of distributed notification '%@' "
                                                 "must be a string, not %@",
                                                 n, object));
  }
  bus::Message m{bus::Kind::Distributed, n->str(), o ? o->str() : std::string(), {}};
  // The user info is checked here, once, and written into the signal
  // straight from its objects.
  notifications::UserInfoCheck check;
  if (userInfo) {
    check = notifications::checkUserInfo(userInfo);
    if (!check.propertyList) {
      NSRaise(NSInvalidArgumentException,
              NSFormat("the user info of distributed notification '%@' is not a property-list "
                       "dictionary: %@",
                       n, userInfo));
    }
  }
  platform::Result<void> carriable = bus::checkCarriableBeside(m, check.bytes);
  if (carriable) carriable = std::move(check.carriable);
  if (!carriable) {
    NSRaise(NSInvalidArgumentException, NSFormat("distributed notification '%@' cannot be sent: %s",
                                                 n, carriable.error().reason));
  }
  if (userInfo) {
    source.emplace(ns_cast<NSDictionary>(userInfo));
    m.userInfoSource = &*source;
  }
  return m;
}

}  // namespace

void NSDistributedNotificationCenter::postDistributed(id name, id object, id userInfo) {
  // Checked by messageFor, with the exception the caller sees: the
  // transport need not check it again.
  std::optional<notifications::FoundationUserInfo> source;
  NameRouter::distributed().transport().postChecked(messageFor(name, object, userInfo, source));
}

Ref<NSDictionary> NSDistributedNotificationCenter::postAndAwaitReply(
    id name, id userInfo, id replyName, std::chrono::milliseconds bound) {
  std::optional<notifications::FoundationUserInfo> source;
  bus::Message request = messageFor(name, nil, userInfo, source);
  NSString* reply = ns_cast<NSString>(replyName);
  // Checked before call(), so a bad reply name raises without the request having been sent.
  if (!reply) NSRaise(NSInvalidArgumentException, "a call needs a reply name");
  std::optional<bus::Message> answer =
      NameRouter::distributed().transport().call(request, reply->str(), bound);
  if (!answer) return nullptr;
  return notifications::userInfoObjects(*answer);
}

// The observers' closures hold the center weakly or not at all, so registered observers do not
// stop it from being destroyed.
NSDistributedNotificationCenter::~NSDistributedNotificationCenter() {
  // A center that goes takes its observers with it.
  for (Remote& r : remotes) {
    NameRouter::distributed().remove(r.routerId);
    r.guard->close();
  }
}

void NSDistributedNotificationCenter::prune(uint64_t routerId) {
  // 0 is the value of ownId before the router's id is stored in it, so it stands for no entry.
  if (routerId == 0) return;
  std::optional<Remote> removed;
  {
    std::lock_guard lock(remoteMutex);
    for (auto it = remotes.begin(); it != remotes.end(); ++it) {
      if (it->routerId == routerId) {
        removed = std::move(*it);
        remotes.erase(it);
        break;
      }
    }
  }
  // The router is called after the lock is released, and only by the thread that took the entry
  // out, so concurrent prunes of one id remove it once. The guard is not closed, as the observer
  // it would hold back no longer exists.
  if (removed) NameRouter::distributed().remove(removed->routerId);
}

void NSDistributedNotificationCenter::removeDistributed(id observer, id name, id object) {
  if (!observer) return;
  NSString* n = ns_cast<NSString>(name);
  NSString* o = ns_cast<NSString>(object);
  std::vector<Remote> removed;
  {
    std::lock_guard lock(remoteMutex);
    // The observer must match; a nil name or object places no further limit. With entries (A, nil)
    // and (A, "x"), removing name A and object nil takes both, while name A and object "x" takes
    // only the second. An entry registered for every name is not taken by a removal that gives a
    // name.
    std::erase_if(remotes, [&](Remote& r) {
      if (r.observerKey != observer) return false;
      if (n && !(r.name && r.name->equals(n))) return false;
      if (o && !(r.object && r.object->equals(o))) return false;
      removed.push_back(std::move(r));
      return true;
    });
  }
  // Outside the lock: a running observer may be removing others.
  for (Remote& r : removed) {
    // Leaving the router first stops new deliveries; closing the guard then deals with those
    // already started or queued, which is what lets removeObserver: promise no further calls once
    // it returns.
    NameRouter::distributed().remove(r.routerId);
    r.guard->close();
  }
}
