/*
 * Starts a dbus-daemon of the demo's own and learns its address. The constructor writes a
 * configuration into the given folder, starts the daemon on it as a Child, and keeps the first
 * line the daemon reports as the address.
 */
#include "tools/ondeck/private_bus.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace demo {
namespace {

// A session bus that anyone on the machine's account may use, with no service
// activation: the demo starts every program itself.
std::string configFor(const std::string& folder) {
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
         folder + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

std::string findDaemon() {
  for (const char* p : {"/usr/bin/dbus-daemon", "/bin/dbus-daemon", "/usr/local/bin/dbus-daemon"}) {
    if (std::filesystem::exists(p)) return p;
  }
  throw std::runtime_error("dbus-daemon is not installed (Debian package dbus-daemon)");
}

}  // namespace

PrivateBus::PrivateBus(const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::string config = folder + "/bus.conf";
  {
    // The inner scope closes the file, so its text is written out before the daemon reads it.
    std::ofstream out(config);
    out << configFor(folder);
    if (!out) throw std::runtime_error("cannot write " + config);
  }
  Child::Options options;
  options.pipeStdout = false;
  // Must match --print-address=3 below: the daemon writes its address to descriptor 3, where
  // readExtraLine() picks it up. --nofork keeps the daemon the direct child, so stopping the Child
  // stops the daemon itself.
  options.extraOutputFd = 3;
  options.stderrFile = folder + "/dbus-daemon.log";
  daemon_ = std::make_unique<Child>(
      findDaemon(),
      std::vector<std::string>{"--config-file=" + config, "--print-address=3", "--nofork",
                               "--nopidfile"},
      options);
  std::optional<std::string> line = daemon_->readExtraLine(Clock::now() + std::chrono::seconds(10));
  if (!line || line->empty()) {
    throw std::runtime_error("dbus-daemon did not start (see " + options.stderrFile + ")");
  }
  address_ = *line;
}

}  // namespace demo
