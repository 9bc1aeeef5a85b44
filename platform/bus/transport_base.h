// What both transports share beyond the public interface: stopping at exit
// and reporting on standard error.
#pragma once

#include <string>

#include "bus/transport.h"

namespace bus {

class TransportBase : public Transport {
 public:
  // Ends the delivery thread (waiting a bounded time for a running handler)
  // and sends what is still queued. Posts made afterwards are still sent
  // where possible, but nothing is delivered any more. Safe from a handler.
  virtual void shutdown() = 0;
};

// Writes "platform bus: <text>" on standard error.
void report(const std::string& text);

}  // namespace bus
