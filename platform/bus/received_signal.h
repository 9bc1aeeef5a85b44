// The D-Bus side of a Received: what the transport's decoder and reader
// see of the signal a message came in. Private to platform/bus.
#pragma once

#include <utility>

#include "bus/transport.h"

namespace bus {

class ReceivedSignal {
 public:
  // A received user info still in m, whose read position is at its start
  // when atUserInfo; m stays owned by the caller.
  static Received make(sd_bus_message* m, bool atUserInfo) { return Received(m, atUserInfo); }
  static sd_bus_message* signal(const Received& r) { return r.m_; }
  // Whether the read position is still at the user info; a reader that
  // asks moves it, so the next one starts from the beginning.
  static bool takePosition(const Received& r) { return std::exchange(r.atUserInfo_, false); }
};

}  // namespace bus
