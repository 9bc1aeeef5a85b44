// A subscription to a transport's messages, owned: it ends when the handle
// goes (or on reset()), with the promise of Transport's subscriptions: once
// it has ended, its handler is not running and will not run again, unless it
// ends from inside that handler.
//
//   bus::Subscription s = transport.subscribe(bus::Kind::Darwin, "a.b", handler);
//   ...
//   s.reset();   // or let it go out of scope
//
// A handle must not outlive its transport.
#pragma once

#include <cstdint>

namespace bus {

class Transport;

class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  // Takes over the subscription `id` of `transport`.
  Subscription(Transport& transport, uint64_t id) : transport_(&transport), id_(id) {}
  // The other handle gives it up; this one ends its own first.
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription();

  // Ends the subscription now; nothing when it has ended already.
  void reset();
  // Whether it is in force.
  explicit operator bool() const { return transport_ != nullptr; }

 private:
  Transport* transport_ = nullptr;
  uint64_t id_ = 0;
};

}  // namespace bus
