// A private D-Bus session bus for the demo: its own dbus-daemon, config and
// socket in a folder of the demo's, used when no session bus is set.
//
//   demo::PrivateBus bus(folder);        // throws std::runtime_error on failure
//   setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
//
// The destructor stops the daemon.
#pragma once

#include <memory>
#include <string>

#include "tools/ondeck/child.h"

namespace demo {

class PrivateBus {
 public:
  explicit PrivateBus(const std::string& folder);
  const std::string& address() const { return address_; }

 private:
  std::unique_ptr<Child> daemon_;
  std::string address_;
};

}  // namespace demo
