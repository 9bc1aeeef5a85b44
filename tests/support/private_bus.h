// A private D-Bus session bus for integration tests and benchmarks: starts
// its own dbus-daemon (own config, own socket in a temporary folder, no
// service activation, permissive policy) and points DBUS_SESSION_BUS_ADDRESS
// at it, for this process and every child started afterwards.
//
//   testsupport::PrivateBus bus;          // throws std::runtime_error on failure
//   ChildProcess peer(programPath("peer"), {});   // inherits the address
//
// Make it before the process first uses the bus transport (which reads the
// address once), and on the main thread: the daemon is told to exit if the
// thread that started it ends. The destructor stops the daemon, restores the
// previous address and removes the folder. Not thread-safe: it changes the
// environment.
//
// For a whole test program, register it as a GoogleTest environment:
//   static auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::BusEnvironment);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace testsupport {

class PrivateBus {
 public:
  struct Options {
    std::optional<int> cpu =
        std::nullopt;  // pin the daemon to this CPU (benchmarks), or leave it free
  };
  PrivateBus() : PrivateBus(Options{}) {}
  explicit PrivateBus(Options options);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // The bus address, as in DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  // The daemon's process id.
  pid_t pid() const { return pid_; }
  // Whether the daemon is still running.
  bool running();

 private:
  std::string dir_;                          // temporary folder with the config and the socket
  std::string address_;                      // what the daemon printed
  pid_t pid_ = -1;                           // the daemon
  std::optional<std::string> savedAddress_;  // DBUS_SESSION_BUS_ADDRESS before us
};

}  // namespace testsupport
