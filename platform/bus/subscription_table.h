// The subscriptions of one transport and the running of their handlers,
// shared by both transports.
//
//   uint64_t id = table.add(Kind::Darwin, "a.b", handler);
//   table.deliver(message);   // on the delivery thread: runs matching handlers
//   table.remove(id);         // waits for a running call, unless on the delivery thread
//
// Handlers run outside the table's lock, so a handler may post, subscribe
// and unsubscribe. deliver() is called from one thread, the delivery thread.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "bus/call_guard.h"
#include "bus/transport.h"

namespace bus {

// What a subscription observes: one name of a kind, or all of them.
struct SubscriptionKey {
  Kind kind = Kind::Distributed;
  std::optional<std::string> name;  // nullopt: every name
  friend auto operator<=>(const SubscriptionKey&, const SubscriptionKey&) = default;
};

// A key to look up without copying the name: null for every name.
struct SubscriptionKeyRef {
  Kind kind = Kind::Distributed;
  const std::string* name = nullptr;
};

// Orders keys as SubscriptionKey's <=> does (every name before any one
// name), for keys and references alike.
struct SubscriptionKeyLess {
  using is_transparent = void;
  static SubscriptionKeyRef ref(const SubscriptionKey& k) {
    return {k.kind, k.name ? &*k.name : nullptr};
  }
  static SubscriptionKeyRef ref(const SubscriptionKeyRef& k) { return k; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    SubscriptionKeyRef x = ref(a), y = ref(b);
    if (x.kind != y.kind) return x.kind < y.kind;
    if (!x.name || !y.name) return !x.name && y.name;
    return *x.name < *y.name;
  }
};

class SubscriptionTable {
 public:
  // Adds a subscription; its id is never reused.
  uint64_t add(Kind kind, std::optional<std::string> name, Handler handler,
               UserInfoForm form = UserInfoForm::Dict);
  // Ends a subscription and gives back its key, or nullopt for an unknown
  // id. It first waits for a running call of the handler to end, unless it
  // is asked from inside a handler or an observer's call (see CallGuard);
  // the handler is destroyed before it returns, or once its running call
  // ends.
  std::optional<SubscriptionKey> remove(uint64_t id);
  // Runs the handler of every subscription that matches the message, in
  // subscription order. An exception escaping a handler is reported on
  // standard error and delivery goes on. A user info left in the received
  // signal is decoded into message.userInfo before the first handler that
  // takes it in that form; if it does not decode, the message goes no further.
  void deliver(Message& message);
  // Whether a subscription would get this message: one of its name, or of
  // every name of its kind.
  bool observes(Kind kind, const std::string& name) const;
  // Names the thread that calls deliver().
  void setDeliveryThread(std::thread::id thread);
  bool onDeliveryThread() const;

 private:
  struct Subscription {
    uint64_t id;          // as returned by add()
    SubscriptionKey key;  // what it observes
    Handler handler;      // emptied, under mutex_, once it is removed and not running
    UserInfoForm form = UserInfoForm::Dict;
    CallGuard guard;  // runs the handler; closed on removal
  };
  using SubscriptionPtr = std::shared_ptr<Subscription>;

  // Destroys a removed subscription's handler once no call of it runs.
  void dropHandler(Subscription& sub);

  mutable std::mutex mutex_;
  uint64_t nextId_ = 1;
  // Live subscriptions by key, each list in subscription order.
  std::map<SubscriptionKey, std::map<uint64_t, SubscriptionPtr>, SubscriptionKeyLess> byKey_;
  std::unordered_map<uint64_t, SubscriptionPtr> byId_;
  std::atomic<std::thread::id> deliveryThread_{};
};

}  // namespace bus
