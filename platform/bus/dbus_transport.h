// The transport over the D-Bus session bus: one connection, opened when the
// transport is made, and one delivery thread that owns the reading.
//
// Posting writes the signal to the socket from the posting thread, under
// the connection's lock, so a post never waits for delivery and costs no
// thread hop. Subscribing adds the name's match rule (with its first
// subscriber; the last one removes it) through the same lock, so posts and
// match changes reach the daemon in the order they were made: a rule is in
// force for every later post of this process and of any process reacting
// to one. The delivery thread decodes under the lock and runs handlers
// outside it, so handlers may post, subscribe and unsubscribe.
//
// A call (see Transport::call) reads its reply on its own thread: while
// calls wait, one of them reads the connection, takes the replies of every
// waiting call, and leaves the other messages, in the order they came, for
// the delivery thread, which then neither reads nor watches the socket. So
// a reply costs no hop through the delivery thread, and a call made from a
// handler, on the delivery thread itself, gets its reply too.
//
// If the bus cannot be reached, or the connection is lost, it says so on
// standard error and tries again from the delivery thread, waiting longer
// after each failure (0.1 s doubling up to 5 s; a wait costs one poll). Once
// connected again it re-adds the match rule of every subscription, says so,
// and delivers again; what was posted meanwhile is lost. Reconnecting
// ignores the guid in the address: a daemon started again at the same
// address is a new server.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "bus/sd_bus_ptr.h"
#include "bus/subscription_table.h"
#include "bus/transport_base.h"
#include "error/result.h"
#include "objc/held_lock.h"

namespace bus {

class DBusTransport final : public TransportBase {
 public:
  explicit DBusTransport(const std::string& address);
  ~DBusTransport() override;  // not from one of its handlers

  void post(const Message& message) override;
  void postChecked(const Message& message) override;
  std::optional<Message> call(const Message& request, const std::string& replyName,
                              std::chrono::milliseconds bound) override;
  bool connected() const override;
  void shutdown() override;

 private:
  uint64_t add(Kind kind, std::optional<std::string> name, Handler handler,
               UserInfoForm form) override;
  void unsubscribe(uint64_t subscription) override;
  // A new connection to the bus at address, ready, or why it cannot be had.
  platform::Result<BusPtr> open(const std::string& address) const;
  // From the delivery thread, while there is no connection: opens one, and
  // re-adds every match rule on it.
  void reconnect();
  void run();
  void wakeDeliveryThread();
  // A call waiting for its reply.
  struct Waiter {
    std::condition_variable cv;    // where it waits while another call reads
    std::optional<Message> reply;  // set once its reply is taken
    bool lost = false;             // the connection it was posted on is gone
  };
  // A match rule sent to the daemon, and how many subscriptions and calls use it.
  struct MatchUse {
    int users = 0;
    std::string rule;
  };

  // These need mutex_ held (debug builds assert it).
  // Writes a checked message to the connection.
  void send(const Message& message);
  void addMatchUser(const SubscriptionKey& key);
  void removeMatchUser(const SubscriptionKey& key);
  // Hands a message read from the connection to the call waiting for it,
  // and to the delivery thread unless only that call observes it.
  void take(Message&& message);
  // Watches the socket from the delivery thread while no call reads it.
  void watchBus();
  void sendMatchChange(const char* method, const std::string& rule);
  // How long sd-bus may wait before it needs processing, in ms; -1: no bound.
  int busTimeoutMs() const;
  void wakeIfWriting();
  void wakeReader();
  // As the reading call: waits, for at most the deadline and with the lock
  // released, for the connection to hold something; then reads what it holds.
  void readFor(objc::HeldLock& lock, Waiter& waiter,
               std::chrono::steady_clock::time_point deadline);
  // Takes one step of reading, and the message it gives if any; what
  // sd_bus_process returned (negative once the connection is lost).
  int readOne();
  void lose(const char* what, int error);
  void flushWithDeadline(std::chrono::milliseconds deadline);

  const std::string address_;
  SubscriptionTable table_;
  mutable objc::HeldMutex<std::mutex> mutex_;      // guards everything below
  BusPtr bus_;                                     // the connection; null if unreachable or lost
  std::chrono::milliseconds retryDelay_;           // while there is none: the wait between attempts
  std::chrono::steady_clock::time_point retryAt_;  // and when the next one is due
  std::map<SubscriptionKey, MatchUse> matchUsers_;  // by what the rule matches
  int wakeFd_ = -1;                                 // eventfd that wakes the delivery thread
  int epollFd_ = -1;                                // what the delivery thread waits on
  int watchedFd_ = -1;                              // the socket, while epollFd_ watches it
  uint32_t watchedEvents_ = 0;                      // and for what
  int readerWakeFd_ = -1;                           // eventfd that wakes a reading call
  std::map<SubscriptionKey, Waiter*, SubscriptionKeyLess> waiters_;  // calls by reply name
  Waiter* reader_ = nullptr;   // the waiting call that reads the connection now
  std::deque<Message> inbox_;  // read, for the delivery thread to deliver in this order
  bool stopping_ = false;      // set by shutdown() or the destructor
  bool finished_ = false;      // set when the delivery loop has ended
  std::condition_variable finishedCv_;
  std::thread thread_;  // the delivery thread
};

}  // namespace bus
