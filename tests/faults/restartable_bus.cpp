/*
 * Runs a dbus-daemon from a config file written once into a temporary folder, so a stop() followed
 * by start() brings a new daemon up on the same socket path.
 */
#include "tests/faults/restartable_bus.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace faults {

using namespace std::chrono_literals;

// Both strings are built from dir_, which must stay declared before them in the class.
RestartableBus::RestartableBus()
    : config_(dir_.path() + "/bus.conf"), address_("unix:path=" + dir_.path() + "/bus") {
  std::ofstream(config_)
      << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=)" +
             dir_.path() +
             R"(/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
  start();
}

RestartableBus::~RestartableBus() {
  stop();
}

void RestartableBus::start() {
  daemon_ = std::make_unique<process::Child>(
      "/usr/bin/dbus-daemon",
      std::vector<std::string>{"--config-file=" + config_, "--nofork", "--print-address=1"});
  // It prints its address once it listens.
  if (!daemon_->readLine(10s)) throw std::runtime_error("dbus-daemon did not start");
}

void RestartableBus::stop() {
  // Null after an earlier stop(), so the destructor can follow an explicit one.
  if (!daemon_) return;
  daemon_->stop(0ms);
  daemon_.reset();
  // A Unix socket's file outlives its process unless unlinked; this clears the path for the next
  // start().
  std::remove((dir_.path() + "/bus").c_str());
}

}  // namespace faults
