// Collects delivered messages for tests and waits, with a deadline, until
// enough have arrived.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "bus/transport.h"

namespace bustest {

class Recorder {
 public:
  // A handler that records into this recorder; it must outlive the subscription.
  bus::Handler handler() {
    return [this](const bus::Message& m) { add(m); };
  }
  void add(const bus::Message& m) {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(m);
    }
    cv_.notify_all();
  }
  // True once at least n messages have arrived; false at the deadline.
  bool waitFor(size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, deadline, [&] { return messages_.size() >= n; });
  }
  std::vector<bus::Message> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& m : messages_) out.push_back(m.name);
    return out;
  }
  size_t size() {
    std::lock_guard lock(mutex_);
    return messages_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<bus::Message> messages_;
};

}  // namespace bustest
