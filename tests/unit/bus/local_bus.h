// An sd-bus connection that is never connected to anything, only good for
// making messages, and a way to read a made message back as a receiver
// would (sealed, from its start).
#pragma once

#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <stdexcept>

#include "bus/sd_bus_ptr.h"

namespace bustest {

class LocalBus {
 public:
  LocalBus() {
    sd_bus* made = nullptr;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0 || sd_bus_new(&made) < 0) {
      throw std::runtime_error("cannot make a local sd-bus connection");
    }
    bus_.reset(made);
    if (sd_bus_set_fd(made, fds_[0], fds_[0]) < 0 || sd_bus_start(made) < 0) {
      throw std::runtime_error("cannot make a local sd-bus connection");
    }
    fds_[0] = -1;  // the bus owns it now
  }
  ~LocalBus() {
    if (fds_[1] >= 0) close(fds_[1]);
  }
  sd_bus* get() const { return bus_.get(); }

  // Seals m so that it reads like a received message.
  static void seal(sd_bus_message* m) {
    static uint64_t cookie = 1;
    if (sd_bus_message_seal(m, cookie++, 0) < 0) throw std::runtime_error("cannot seal");
  }

 private:
  int fds_[2] = {-1, -1};
  bus::BusPtr bus_;
};

}  // namespace bustest
