// ODCenter's caller side: one-way calls, calls with a completion, and the
// synchronous call with its bounded wait.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "foundation/Foundation.h"
#include "ipc/center_methods.h"
#include "notifications/NSDistributedNotificationCenter.h"
#include "objc/class_slot.h"

namespace ipc {
namespace {

// Whether the last synchronous call of the calling thread went unanswered.
// Kept under a pthread key, not as a thread_local: the product is loaded with
// dlopen, and the dynamic TLS block of such a library trips LeakSanitizer's
// scan of the threads at exit in sanitizer builds.
class LastCallFlag {
 public:
  LastCallFlag() { pthread_key_create(&key_, nullptr); }
  void set(bool timedOut) { pthread_setspecific(key_, timedOut ? this : nullptr); }
  bool get() const { return pthread_getspecific(key_) != nullptr; }

 private:
  pthread_key_t key_{};
};
LastCallFlag& lastCallFlag() {
  static LastCallFlag flag;  // lives for the process, as the key does
  return flag;
}

// Whether a receiver is known to answer: set when any reply to this process
// is taken, or a method is registered here (see receiverMaySeeCalls);
// cleared when a synchronous call goes unanswered. A process starts out
// knowing of none. While it is clear, synchronous calls post and return at
// once instead of waiting out the bound for a receiver that may not run.
std::atomic<bool> gReceiverSeen{false};

Class uuidClass() {
  return objc::namedClass<"NSUUID">();
}
Class operationQueueClass() {
  return objc::namedClass<"NSOperationQueue">();
}

// The reply observer of one call, as both the reply block and a caller that
// gives up can reach it. Whoever takes the token first removes it, once.
struct PendingReply {
  std::atomic<bool> answered{false};  // set by the one reply that is taken (or by giving up)
  std::atomic<id> token{nil};         // the observer token (+1), until removed
  Weak<> notificationCenter;          // the distributed center; not kept alive by the call
  std::function<void(id)> onReply;    // given the reply's "returnValue" (nil when absent)

  ~PendingReply() { remove(); }
  void store(Ref<> observer) { objc_release(token.exchange(observer.detach())); }
  void remove() {
    id observer = token.exchange(nil);
    if (!observer) return;
    if (Ref<> center = notificationCenter.lock()) {
      msgSend<void>(center, "removeObserver:"_sel, observer);
    }
    objc_release(observer);
  }
};

// What a call posts, and the name of its reply.
struct CallMessage {
  Ref<> name;                         // the message's
  Ref<> replyName;                    // the reply's, with the call's own id
  Ref<NSMutableDictionary> userInfo;  // "replyUUID", and "args" when there are any
};

CallMessage callMessage(ODCenter* self, SEL selector, id args) {
  Ref<> uuid = msgSend<Ref<>>(msgSend<Ref<>>(uuidClass(), "UUID"_sel), "UUIDString"_sel);
  CallMessage call{msgSend<Ref<>>(self, "_messageNameForSelector:"_sel, selector),
                   msgSend<Ref<>>(self, "_messageReplyNameForSelector:uuid:"_sel, selector, uuid),
                   NSMutableDictionary::make()};
  call.userInfo->set("replyUUID"_ns, uuid);
  if (args) call.userInfo->set("args"_ns, args);
  return call;
}

// Registers the reply observer of a call and posts the call. The observer
// runs on `queue`, or on the delivery thread when it is nil; it takes the
// first reply only, removes itself, and then hands the reply's
// "returnValue" (nil when absent) to `onReply`. So a caller woken by
// `onReply` finds the observer gone already: it need not wait for the
// delivery thread to leave the observer before it can go on.
std::shared_ptr<PendingReply> startCall(ODCenter* self, SEL selector, id args, id queue,
                                        std::function<void(id)> onReply) {
  CallMessage call = callMessage(self, selector, args);

  auto pending = std::make_shared<PendingReply>();
  pending->notificationCenter = Weak<>(self->_notificationCenter.get());
  pending->onReply = std::move(onReply);

  // The block owns the pending reply, which owns the observer, which owns the
  // block: the cycle keeps everything alive while no reply has come, and
  // ends when the observer is removed (after the reply, or by a caller that
  // gave up).
  Ref<Block> observerBlock = makeBlock<void(id)>([pending](id notification) {
    // When two callees answer, both replies may arrive before the observer
    // is gone. The first is taken, once.
    if (pending->answered.exchange(true)) return;
    gReceiverSeen.store(true, std::memory_order_relaxed);
    Ref<> userInfo = msgSend<Ref<>>(notification, "userInfo"_sel);
    Ref<> returnValue = msgSend<Ref<>>(userInfo, "objectForKey:"_sel, "returnValue"_ns);
    // Removing the observer may end this block: touch no capture after it.
    std::shared_ptr<PendingReply> keep = pending;
    keep->remove();
    keep->onReply(returnValue);
  });
  pending->store(msgSend<Ref<>>(self->_notificationCenter,
                                "addObserverForName:object:queue:usingBlock:"_sel, call.replyName,
                                nil, queue, observerBlock));
  msgSend<void>(self->_notificationCenter, "postNotificationName:object:userInfo:"_sel, call.name,
                nil, call.userInfo);
  return pending;
}

// While no receiver is known to answer, the latest call keeps its reply
// observer until the next such call replaces it, so a receiver that starts
// answering (or was running all along) is noticed by its answer, and no more
// than one observer waits.
class UnansweredCall {
 public:
  static UnansweredCall& shared() {
    static UnansweredCall* const latest = new UnansweredCall();  // used until exit
    return *latest;
  }
  void replace(std::shared_ptr<PendingReply> pending) {
    std::shared_ptr<PendingReply> previous;
    {
      std::lock_guard lock(mutex_);
      previous = std::exchange(pending_, std::move(pending));
    }
    if (previous && !previous->answered.exchange(true)) previous->remove();
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<PendingReply> pending_;
};

}  // namespace

bool lastCallTimedOut() {
  return lastCallFlag().get();
}

bool receiverSeen() {
  return gReceiverSeen.load(std::memory_order_relaxed);
}

void expectReceiver() {
  gReceiverSeen.store(true, std::memory_order_relaxed);
}

namespace detail {

void receiverMaySeeCalls() {
  gReceiverSeen.store(true, std::memory_order_relaxed);
}

void expectReceiverMessage(Class, SEL) {
  expectReceiver();
}

void callExternalVoidMethod(ODCenter* self, SEL, SEL selector, id args) {
  Ref<> messageName = msgSend<Ref<>>(self, "_messageNameForSelector:"_sel, selector);
  Ref<NSDictionary> userInfo = args ? NSDictionary::of({{"args"_ns, args}}) : NSDictionary::make();
  msgSend<void>(self->_notificationCenter, "postNotificationName:object:userInfo:"_sel, messageName,
                nil, userInfo);
}

void callExternalMethodCompletion(ODCenter* self, SEL, SEL selector, id args, Block* completion) {
  // A completion runs on a queue of its own, never on the delivery thread,
  // which it could hold up or deadlock.
  Ref<> queue = msgSend<Ref<>>(operationQueueClass(), "new"_sel);
  Ref<Block> done(completion);
  startCall(self, selector, args, queue, [done](id value) { callBlock<void>(done, value); });
}

Ref<> callExternalMethod(ODCenter* self, SEL, SEL selector, id args) {
  // Unanswered until a reply says otherwise, also when posting raises.
  lastCallFlag().set(true);
  if (!gReceiverSeen.load(std::memory_order_relaxed)) {
    // No receiver seen yet, or nobody answered the last call: post this one
    // without waiting for it.
    UnansweredCall::shared().replace(startCall(self, selector, args, nil, [](id) {}));
    return nil;
  }
  auto* center = ns_cast<NSDistributedNotificationCenter>(self->_notificationCenter.get());
  if (!center) return nil;
  CallMessage call = callMessage(self, selector, args);
  // The reply is read on this thread, with no hop through the delivery
  // thread; one that comes after the bound reaches nobody.
  Ref<NSDictionary> reply =
      center->postAndAwaitReply(call.name, call.userInfo, call.replyName, callTimeout());
  if (!reply) {
    gReceiverSeen.store(false, std::memory_order_relaxed);
    return nil;
  }
  gReceiverSeen.store(true, std::memory_order_relaxed);
  lastCallFlag().set(false);
  return reply->get("returnValue"_ns);
}

}  // namespace detail
}  // namespace ipc
