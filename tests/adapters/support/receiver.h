// A receiver for adapter tests: takes the next-track messages that the
// process sends, answers each call as the real receiver does, and keeps what
// arrived for the test to look at.
//
//   adapter_test::Receiver receiver;            // listening from here on
//   app.play(0);
//   ASSERT_TRUE(receiver.waitForCount(1));      // with a deadline
//   EXPECT_EQ(receiver.messages()[0].title, "Blue in Green");
//
// It listens on the process's bus transport for the call of
// handleIncomingNextTrackMessage: on the center named by the program
// identifier and posts the reply at once, so a send from any thread, the
// main thread included, completes without this process's main queue. The
// app counts it as a receiver seen already, so every send waits for its
// answer.
//
// Threading: messages arrive on the transport's delivery thread; the
// accessors may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bus/subscription.h"
#include "plist/value.h"

namespace adapter_test {

// A next-track message as the receiver saw it.
struct NextTrack {
  std::optional<std::string> app;       // "app"
  bool hasMetadata = false;             // false for the empty send
  std::optional<std::string> title;     // "title"
  std::optional<std::string> subtitle;  // "subtitle"
  std::optional<plist::Data> artwork;   // "artwork" (PNG bytes)
  bool hasSkipable = false;             // whether "skipable" was there
  plist::Dict metadata;                 // every key of the metadata, as sent
};

class Receiver {
 public:
  Receiver();
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Every message so far, in arrival order.
  std::vector<NextTrack> messages() const;
  size_t count() const;
  // Waits until at least n messages arrived; false when the deadline passed.
  bool waitForCount(size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;
  // Forgets the messages so far.
  void clear();

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable arrived_;
  std::vector<NextTrack> messages_;  // guarded by lock_
  bus::Subscription subscription_;
};

// The track of a message, for a short failure text: "title / subtitle", or "(none)".
std::string describe(const NextTrack& message);

}  // namespace adapter_test
