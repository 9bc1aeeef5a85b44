// The transport under distributed and Darwin notifications.
//
//   bus::Transport& t = bus::Transport::shared();
//   bus::Subscription s =
//       t.subscribe(bus::Kind::Darwin, "some.name", [](const bus::Message& m) { ... });
//   t.post({bus::Kind::Darwin, "some.name", "", {}});
//   s.reset();  // or let the handle go
//
// shared() is the D-Bus transport whenever DBUS_SESSION_BUS_ADDRESS is set,
// and an in-process one otherwise; both have the same semantics. post() may
// be called from any thread and never waits for delivery. Handlers run on the
// transport's delivery thread, one message at a time, in arrival order; a
// process receives its own posts like any other subscriber. A message the
// bus cannot carry (see bus/message_check.h) is refused at the post with a
// note on standard error; a received one that does not decode is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bus/subscription.h"
#include "plist/value.h"

struct sd_bus_message;

namespace bus {

class UserInfoSource;

// The signal a message was received in, while the message is delivered (see
// UserInfoForm): only bus::readUserInfo() (bus/user_info_reader.h) reads it.
// Not owned, and not kept by a copy of the message: only the delivery thread
// reads it, during the delivery.
class Received {
 public:
  Received() = default;
  Received(const Received&) noexcept {}
  Received& operator=(const Received&) noexcept {
    m_ = nullptr;
    atUserInfo_ = false;
    return *this;
  }
  Received(Received&& o) noexcept
      : m_(std::exchange(o.m_, nullptr)), atUserInfo_(std::exchange(o.atUserInfo_, false)) {}
  Received& operator=(Received&& o) noexcept {
    m_ = std::exchange(o.m_, nullptr);
    atUserInfo_ = std::exchange(o.atUserInfo_, false);
    return *this;
  }
  // Whether the user info is still in the signal, to be read.
  explicit operator bool() const { return m_ != nullptr; }
  friend bool operator==(const Received&, const Received&) { return true; }

 private:
  friend class ReceivedSignal;  // the transport's reader (bus/received_signal.h)
  // atUserInfo: m's read position is at the start of the user info.
  Received(sd_bus_message* m, bool atUserInfo) : m_(m), atUserInfo_(atUserInfo) {}

  sd_bus_message* m_ = nullptr;
  mutable bool atUserInfo_ = false;
};

// How a subscription takes the user info of what it receives.
enum class UserInfoForm {
  Dict,      // decoded into Message::userInfo before the handler runs
  Received,  // left in Message::received when the message came over D-Bus, for
             // the handler to read with bus::readUserInfo() (bus/user_info_reader.h)
             // and to drop when that fails; otherwise in userInfo
};

enum class Kind {
  Distributed,  // name, object, user info
  Darwin,       // name only
};

struct Message {
  Kind kind = Kind::Distributed;
  std::string name;
  std::string object;    // empty for nil
  plist::Dict userInfo;  // empty for Darwin notifications
  // On a post only: when set, the user info in place of userInfo (see
  // bus/user_info_source.h), borrowed for the time of the post.
  const UserInfoSource* userInfoSource = nullptr;
  // On a delivery only: when set, the user info is still in this signal and
  // userInfo is empty.
  Received received = {};
  friend bool operator==(const Message&, const Message&) = default;
};

using Handler = std::function<void(const Message&)>;

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends a message to every subscriber of its kind and name, in every process.
  virtual void post(const Message& message) = 0;
  // The same for a message that checkCarriable() (bus/message_check.h) has passed
  // already: it is not checked again. Only this post takes a message whose
  // user info comes from a UserInfoSource.
  virtual void postChecked(const Message& message) { post(message); }
  // Subscribes to one name, or to every name of the kind (nullopt). The
  // subscription is in force for every post made after subscribe() returns,
  // until the handle goes.
  Subscription subscribe(Kind kind, std::optional<std::string> name, Handler handler,
                         UserInfoForm form = UserInfoForm::Dict) {
    return Subscription(*this, add(kind, std::move(name), std::move(handler), form));
  }
  // A call: posts `request`, which checkCarriable() has passed already (as for
  // postChecked), and waits, for at most `bound` (without one when it is
  // zero or less), for the first message of the request's kind named
  // `replyName`. Gives back that reply, or nullopt when none came in time or
  // the connection was lost. The reply name is observed from before the post
  // until the call returns, and only this call takes its reply; a reply that
  // comes later reaches no one. Subscribers of the reply name, or of every
  // name, get the replies as any other message. The D-Bus transport reads
  // the reply on the calling thread, with no hop through its delivery thread.
  virtual std::optional<Message> call(const Message& request, const std::string& replyName,
                                      std::chrono::milliseconds bound);
  // Whether the transport is connected to its bus now (always, in-process).
  virtual bool connected() const { return true; }

  // The process's transport, made on first use: over D-Bus when
  // DBUS_SESSION_BUS_ADDRESS is set (read then, once), in-process otherwise.
  // It lives until the process exits; at exit its delivery thread stops and
  // what was posted is still sent.
  static Transport& shared();

  // A transport of this process only. Destroy it from outside its handlers.
  static std::unique_ptr<Transport> makeInProcess();
  // A transport on the D-Bus bus at address, with its own connection.
  static std::unique_ptr<Transport> makeDBus(const std::string& address);

 private:
  friend class Subscription;
  // Adds a subscription; its id, never reused.
  virtual uint64_t add(Kind kind, std::optional<std::string> name, Handler handler,
                       UserInfoForm form) = 0;
  // Ends a subscription. Once it returns, the handler is not running and will
  // not run again, unless it is called from that handler itself. An id that
  // has ended already is ignored.
  virtual void unsubscribe(uint64_t subscription) = 0;
};

}  // namespace bus
