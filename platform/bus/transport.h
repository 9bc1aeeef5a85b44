// The transport under distributed and Darwin notifications.
//
//   bus::Transport& t = bus::Transport::shared();
//   uint64_t s = t.subscribe(bus::Kind::Darwin, "some.name", [](const bus::Message& m) {...});
//   t.post({bus::Kind::Darwin, "some.name", "", {}});
//   t.unsubscribe(s);
//
// shared() is the D-Bus transport whenever DBUS_SESSION_BUS_ADDRESS is set,
// and an in-process one otherwise; both have the same semantics. post() may
// be called from any thread and never waits for delivery. Handlers run on the
// transport's delivery thread, one message at a time, in arrival order; a
// process receives its own posts like any other subscriber.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "plist/value.h"

namespace bus {

enum class Kind {
  Distributed,  // name, object, user info
  Darwin,       // name only
};

struct Message {
  Kind kind = Kind::Distributed;
  std::string name;
  std::string object;   // empty for nil
  plist::Dict userInfo; // empty for Darwin notifications
};

using Handler = std::function<void(const Message&)>;

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends a message to every subscriber of its kind and name, in every process.
  virtual void post(const Message& message) = 0;
  // Subscribes to one name, or to every name of the kind (nullopt). The
  // subscription is in force for every post made after subscribe() returns.
  virtual uint64_t subscribe(Kind kind, std::optional<std::string> name, Handler handler) = 0;
  // Ends a subscription. Once it returns, the handler is not running and will
  // not run again, unless it is called from that handler itself.
  virtual void unsubscribe(uint64_t subscription) = 0;

  // The process's transport, made on first use.
  static Transport& shared();
};

}  // namespace bus
