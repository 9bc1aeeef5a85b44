// Skip and update requests from the receiver, coalesced per kind.
//
//   Ref<Block> h = client::RequestGate::wrap(skipHandler);   // register h instead
//
// A request is being handled from the moment its handler runs until the
// app's next send (one that starts after the handler did) returns, or
// kRequestBound has passed, whichever is first. Requests of the same
// registration that arrive meanwhile are folded into one, which runs once
// the first is done. So however fast requests come, an app downloads and
// sends one picture at a time for them, and its memory stays flat.
//
// Threading: handlers run on the main queue, as registered; sends may
// return on any thread.
#pragma once

#include <chrono>
#include <cstdint>

#include "objc/runtime.h"

namespace client {

// How long a request that leads to no send counts as being handled.
inline constexpr std::chrono::milliseconds kRequestBound{1000};

class RequestGate {
 public:
  // A handler that runs `handler` through a new gate of its own.
  static Ref<Block> wrap(Block* handler);

  // Brackets each next-track send: the number of the send, and its return.
  static uint64_t sendStarts();
  static void sendReturned(uint64_t send);
};

}  // namespace client
