// A private bus daemon that listens on a fixed socket, so that it can be
// stopped and started again at the same address, as a session bus that
// restarts.
//
//   faults::RestartableBus bus;          // running; bus.address() for DBUS_SESSION_BUS_ADDRESS
//   bus.stop();
//   bus.start();                          // a new daemon, the same address
//
// It does not change this process's environment: give the address to the
// programs started on it.
#pragma once

#include <memory>
#include <string>

#include "support/process/child.h"
#include "tests/support/temp_dir.h"

namespace faults {

class RestartableBus {
 public:
  RestartableBus();  // throws std::runtime_error when the daemon does not start
  ~RestartableBus();
  void start();
  void stop();
  const std::string& address() const { return address_; }

 private:
  testsupport::TempDir dir_;
  std::string config_;
  std::string address_;
  std::unique_ptr<process::Child> daemon_;
};

}  // namespace faults
