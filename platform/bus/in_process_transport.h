// The transport inside one process, for single-process tests and for
// processes without a bus: the same semantics as the D-Bus transport
// (delivery on its own thread, in posting order; a subscription is in force
// once subscribe() returns; the same messages are refused).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "bus/subscription_table.h"
#include "bus/transport_base.h"

namespace bus {

class InProcessTransport final : public TransportBase {
 public:
  InProcessTransport();
  ~InProcessTransport() override;  // not from one of its handlers

  void post(const Message& message) override;
  void postChecked(const Message& message) override;
  void shutdown() override;

 private:
  uint64_t add(Kind kind, std::optional<std::string> name, Handler handler,
               UserInfoForm form) override;
  void unsubscribe(uint64_t subscription) override;
  void run();

  SubscriptionTable table_;
  std::mutex mutex_;
  std::condition_variable wake_;  // signalled on a post and on shutdown
  std::deque<Message> queue_;     // posted, not yet delivered
  bool stopping_ = false;         // set by shutdown()
  bool finished_ = false;         // set when the delivery loop has ended
  std::condition_variable finishedCv_;
  std::thread thread_;  // the delivery thread
};

}  // namespace bus
