/*
 * Runs a dbus-daemon of its own for the tests and points DBUS_SESSION_BUS_ADDRESS at it for the
 * lifetime of the object. The constructor makes a temporary folder, writes the configuration
 * there, starts the daemon and waits for the address it prints. The destructor puts the old
 * environment back, stops the daemon and then removes the folder.
 */
#include "tests/support/private_bus.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/spawn.h"

namespace testsupport {
namespace {

// A session-like bus: its own socket folder, no service activation, every
// connection of this user may send, receive and eavesdrop (dbus-monitor).
// The limits are raised so that many concurrent calls, each with its own
// reply match rule, never hit them.
std::string configFor(const std::string& dir) {
  // With unix:dir the daemon picks the socket's name in that folder itself, so the address must be
  // read from what it prints.
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=)" +
         dir + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
  <limit name="reply_timeout">300000</limit>
</busconfig>
)";
}

void removeAll(const std::string& dir) {
  // File system errors are dropped, since this runs in the destructor and on the way to throwing
  // another error.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace

PrivateBus::PrivateBus(Options options) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ondeck-bus-XXXXXX";
  // mkdtemp replaces the X characters in place, so `pattern` then holds the real folder name.
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("mkdtemp " + pattern + ": " + strerror(errno));
  }
  dir_ = pattern;
  std::string config = dir_ + "/bus.conf";
  {
    std::ofstream out(config);
    out << configFor(dir_);
    if (!out) {
      removeAll(dir_);
      throw std::runtime_error("cannot write " + config);
    }
  }
  detail::SpawnRequest request;
  request.program = "/usr/bin/dbus-daemon";
  // The address goes to descriptor 3, the pipe asked for below; --nofork keeps the daemon in the
  // process we started, so `pid_` is the one to signal.
  request.args = {"--config-file=" + config, "--print-address=3", "--nofork", "--nopidfile",
                  "--nosyslog"};
  request.cpu = options.cpu;
  request.deathSignal = SIGTERM;
  request.pipeFd3 = true;
  detail::Spawned s;
  try {
    s = detail::spawn(request);
  } catch (...) {
    // The destructor does not run when a constructor throws, so each failure after mkdtemp removes
    // the folder itself.
    removeAll(dir_);
    throw;
  }
  pid_ = s.pid;
  std::string buffer;
  auto line = detail::readLine(s.fd3, buffer, std::chrono::seconds(10));
  close(s.fd3);
  if (!line || line->empty()) {
    ::kill(pid_, SIGKILL);
    detail::waitFor(pid_, -1, std::chrono::seconds(5));
    removeAll(dir_);
    throw std::runtime_error("dbus-daemon did not print its address");
  }
  address_ = *line;
  // Stays empty if the variable was not set, and the destructor then unsets it.
  if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) savedAddress_ = old;
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateBus::~PrivateBus() {
  if (savedAddress_) {
    setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_->c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // SIGTERM gets 5 s to work before SIGKILL.
    if (!detail::waitFor(pid_, -1, std::chrono::seconds(5))) {
      ::kill(pid_, SIGKILL);
      detail::waitFor(pid_, -1, std::chrono::seconds(5));
    }
  }
  removeAll(dir_);
}

bool PrivateBus::running() {
  // A zero deadline makes this a poll. Once reaped, the id is cleared so that the destructor does
  // not signal it.
  if (pid_ > 0 && detail::waitFor(pid_, -1, std::chrono::milliseconds(0))) pid_ = -1;  // reaped
  return pid_ > 0;
}

}  // namespace testsupport
