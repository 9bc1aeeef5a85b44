// A private D-Bus session bus: its own dbus-daemon (own config, own socket,
// no service activation, every connection of this user may send, receive and
// eavesdrop), with DBUS_SESSION_BUS_ADDRESS pointed at it for this process
// and every program started afterwards.
//
//   process::PrivateBus bus;                        // throws std::runtime_error on failure
//   process::Child peer(process::programPath("peer"), {});   // inherits the address
//
// Make it before the process first uses the bus transport (which reads the
// address once), and on the main thread: the daemon is told to exit if the
// thread that started it ends. The destructor stops the daemon, restores the
// previous address and removes the folder it made. Not thread-safe: it
// changes the environment.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/process/child.h"

namespace process {

class PrivateBus {
 public:
  struct Options {
    std::optional<int> cpu = std::nullopt;  // pin the daemon to this CPU (benchmarks)
    // Where its config and socket go; kept afterwards. Empty: a new
    // temporary folder, removed with the bus.
    std::string folder = {};
    // Listen at FOLDER/bus rather than at a new name each time, so that a
    // bus made again in the same folder has the same address (a restart).
    bool fixedSocket = false;
    std::string logFile = {};                // append the daemon's standard error here; empty: ours
    std::function<bool()> interrupted = {};  // gives up waiting for the daemon once this holds
  };
  PrivateBus() : PrivateBus(Options{}) {}
  explicit PrivateBus(Options options);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // The bus address, as in DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  // The daemon's process id.
  pid_t pid() const { return daemon_->pid(); }
  // Whether the daemon is still running.
  bool running() { return daemon_->running(); }

 private:
  std::string folder_;                       // the config and the socket
  bool ownFolder_ = false;                   // made by us, removed by us
  std::unique_ptr<Child> daemon_;            // the dbus-daemon
  std::string address_;                      // what the daemon printed
  std::optional<std::string> savedAddress_;  // DBUS_SESSION_BUS_ADDRESS before us
};

}  // namespace process
